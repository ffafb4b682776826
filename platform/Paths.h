// Path stand-ins: the program's own file path, the user's application-data folder
// and the per-session runtime folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Full path of the running program's file (from /proc/self/exe); empty when unknown.
std::string ProgramFilePath();

// The program's path with "." and the given extension put in place of its own
// extension: only the file name's last "." counts, a dot in a folder name never does;
// a file name without a "." gets "." + ext appended. Example: /opt/x.d/kelvane and
// "LNG" give /opt/x.d/kelvane.LNG.
std::string ProgramPathWithExtension(const std::string& ext);

// The same rule on any path: everything up to and including the file name's last
// "." (or the path plus ".").
std::string PathBaseWithDot(const std::string& path);

// The places of the user's application-data folder, in the order they are asked:
// $APPDATA, $XDG_DATA_HOME, $HOME/.local/share; unset variables give empty entries.
// The folders may not exist.
std::vector<std::string> ApplicationDataFolderCandidates();

// The per-session runtime folder ($XDG_RUNTIME_DIR) when it names an existing
// directory; empty otherwise.
std::string RuntimeFolder();

// Creates one directory with the given mode; true when it exists afterwards.
bool MakeDirectory(const std::string& path, unsigned mode);

}  // namespace platform
