// Directory creation with missing parents, and the list of the directories that
// could not be created.
#pragma once

#include "foundation/Types.h"

#include <vector>

namespace foundation {

// The mode of the directories CreateDirTree creates: the owner's only.
constexpr unsigned kPrivateDirectoryMode = 0700;

// Makes sure the directory dir exists, creating its missing parents first (mode
// 0700). True when it exists as a directory afterwards. Every path on the way that
// could not be made a directory is added, once, to the failed-directory list.
bool CreateDirTree(const AnsiString& dir);

// The failed-directory list: full paths without a trailing "/", in byte order.
std::vector<AnsiString> FailedDirectories();

// The module's shutdown: releases the failed-directory list.
void DoneClassesUtils();

}  // namespace foundation
