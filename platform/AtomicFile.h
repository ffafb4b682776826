// Atomic replacement of a whole file: the new contents are written to a temporary
// file in the same folder, flushed to the disk and renamed over the target, so that
// the target holds either its old or its new contents, never a torn mixture.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The mode of every file the programs write: readable and writable by the owner only.
constexpr unsigned kPrivateFileMode = 0600;

// Replaces (or creates) the file at path with size bytes of data, mode 0600. Returns
// 0 on success, else the errno of the step that failed; on failure the file at path
// is exactly as it was and no temporary file is left behind.
int ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace platform
