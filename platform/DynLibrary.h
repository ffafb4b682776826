// The dynamic-library module: the stand-in for LoadLibrary, GetProcAddress and
// FreeLibrary over dlopen, dlsym and dlclose.
//
// A library keeps the name the programs show for it ("etpkcs11.dll", "IKEYAPI.dll");
// the module resolves that name to a file: the environment variable
// ORVISTO_LIB_<NAME> when it is set and not empty (NAME = the library name in upper
// case with "." as "_", for example ORVISTO_LIB_ETPKCS11_DLL), else
// "lib<name without .dll, in lower case>.so" found by the dynamic loader's own search.
// A library that resolves to nothing, or whose file does not load, is not installed.
//
// Every TDynLibrary is an instance of its own: two opens of the same file, through two
// names whose overrides name one file or through one name twice, never share the
// library's globals. The second open of a file that is already loaded in the process
// loads a private copy of it (the loader keeps one instance per file).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// "ORVISTO_LIB_" + the library name in upper case, "." as "_".
std::string LibraryOverrideVariable(std::string_view libraryName);

// The file a library name resolves to: the override's value when it is set (as it
// stands, whether the file exists or not), else "lib<name>.so" when the dynamic
// loader finds and loads that name, else "".
std::string ResolveLibraryFile(std::string_view libraryName);

class TDynLibrary {
 public:
  // Loads the library of this name (see above); nullptr when it is not installed: the
  // name resolves to nothing, the file is missing, is not a shared library for this
  // machine, or one of its own dependencies does not load. Never shows a message; the
  // loader's reason for a library that does not load goes to standard error.
  static std::unique_ptr<TDynLibrary> Open(std::string_view libraryName);

  ~TDynLibrary();  // unloads this instance
  TDynLibrary(const TDynLibrary&) = delete;
  TDynLibrary& operator=(const TDynLibrary&) = delete;

  // The address of an exported entry; nullptr when the library has none of that name.
  void* Symbol(const char* name) const;

  // The name the library was opened by ("etpkcs11.dll").
  const std::string& LibraryName() const { return libraryName_; }
  // The file it resolved to (the override's value or "lib<name>.so"), also when this
  // instance was loaded from a private copy.
  const std::string& File() const { return file_; }
  // Whether this instance is a private copy because the file was already loaded.
  bool IsPrivateCopy() const { return privateCopy_; }

 private:
  TDynLibrary(std::string libraryName, std::string file, void* handle, bool privateCopy);

  std::string libraryName_;
  std::string file_;
  void* handle_;
  bool privateCopy_;
};

}  // namespace platform
