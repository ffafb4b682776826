// Atomic replacement of a whole file: the new contents are written to a temporary
// file in the same folder, flushed to the disk and renamed over the target, so that
// the target holds either its old or its new contents, never a torn mixture.
#pragma once

#include "platform/Seam.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// The mode of every file the programs write: readable and writable by the owner only.
constexpr unsigned kPrivateFileMode = 0600;

// Replaces (or creates) the file at path with size bytes of data, mode 0600. Returns
// 0 on success, else the errno of the step that failed; on failure the file at path
// is exactly as it was and no temporary file is left behind.
//
// A symbolic link at path is written through: its final target is replaced, in the
// target's own folder, and the link stays (a dangling link gets its target created).
// Temporary files of earlier replacements of the same target that were killed before
// their rename (".<name>.XXXXXX" beside the target, regular files of this user that no
// running replacement holds) are removed first.
int ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

// The target that ReplaceFileAtomically writes for path: path itself, or the final
// target of the symbolic link at path (a relative link target taken from the link's
// folder). Answers 0, or ELOOP when the links do not end.
int ResolveFileLinks(const std::string& path, std::string& target);

// The file-system calls of the replacement, in the order it makes them. The standard
// implementation calls the system; tests derive from it to record the order of the
// calls or to make one of them fail. Each answers like the system call (-1 and errno
// on failure).
class TAtomicFileCalls {
 public:
  virtual ~TAtomicFileCalls() = default;
  // mkostemp: creates and opens the temporary file; pathTemplate ends in "XXXXXX".
  virtual int MakeTemporary(std::string& pathTemplate);
  virtual int Fchmod(int fd, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
  // open of the folder, for the fsync that makes the rename durable.
  virtual int OpenFolder(const std::string& path);
};

// Replaces the calls while the object lives (tests).
class ScopedAtomicFileCalls : public TScopedReplacement<TAtomicFileCalls> {
 public:
  explicit ScopedAtomicFileCalls(TAtomicFileCalls& calls);
};

}  // namespace platform
