// Path stand-ins: the program's own file path, the user's application-data folder
// and the per-session runtime folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Full path of the running program's file (from /proc/self/exe); empty when unknown.
std::string ProgramFilePath();

// Everything up to and including the file name's last "." (a dot in a folder name
// never counts), or the path plus "." when the file name has none: the base to which
// the names made from the program's path add their extension. Example:
// /opt/x.d/kelvane gives /opt/x.d/kelvane. (and "LNG" then /opt/x.d/kelvane.LNG).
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
