// The state folder every simulated token library keeps under $ORVISTO_SIM_DIR: one
// text file per device (replaced atomically), a lock file that serialises every
// process's access, the fault rules for tests, their call counters and the call
// trace. The simulators differ only in their device format and their own rules.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simstore {

// $ORVISTO_SIM_DIR/<kind>, or empty when ORVISTO_SIM_DIR is not set.
std::string StateFolder(const char* kind);

// Creates the folder (and its parent) if they do not exist.
void MakeFolder(const std::string& folder);

// Reads a regular file of at most limit bytes; false for anything else.
bool ReadSmallFile(const std::string& path, std::string& out, size_t limit);

// Holds the folder's lock (creating the folder) while it lives. An empty folder is
// never locked.
class TStateLock {
 public:
  explicit TStateLock(const std::string& folder);
  ~TStateLock();
  TStateLock(const TStateLock&) = delete;
  TStateLock& operator=(const TStateLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The name and text of every readable "*.dev" file of the folder (of at most limit
// bytes), in no particular order.
struct TDeviceFile {
  std::string name;
  std::string text;
};
std::vector<TDeviceFile> ReadDeviceFiles(const std::string& folder, size_t limit);
// Replaces one file of the folder atomically (creating the folder); false on failure.
bool WriteStateFile(const std::string& folder, const std::string& file, const std::string& text);
bool RemoveStateFile(const std::string& folder, const std::string& file);

// ---- Faults -----------------------------------------------------------------------
// The rules every simulator reads, one a line, from the folder's file "faults" and
// then from an environment variable (";" separates lines); "#" starts a comment:
//   fail <entry> <code> [<n>]   the entry answers code on its n-th call (every call without n)
// Other rules belong to one simulator and are read by its own callback.
struct TFailRule {
  std::string entry;
  int32_t code = 0;
  uint64_t nth = 0;  // 0: every call
};
struct TFaultRules {
  std::vector<TFailRule> fails;
  std::string text;                 // the rules as read, to notice a change
  std::vector<std::string> errors;  // lines that could not be read
};
// Reads the rules into rules; a line that is no "fail" rule goes to other (its words,
// at least one), which answers whether it could read it.
using TRuleReader = std::function<bool(const std::vector<std::string>& words)>;
void LoadFaultRules(const std::string& folder, const char* envVariable, size_t limit,
                    TFaultRules& rules, const TRuleReader& other);

// Counts one call of entry under the rules in rulesText (both counts from 1). Kept in
// the folder's file ".calls" only while rules exist; the counts restart when the rules
// change.
struct TCallCount {
  uint64_t entry = 0;
  uint64_t all = 0;
};
TCallCount CountCall(const std::string& folder, const std::string& rulesText,
                     const std::string& entry, size_t limit);

// Appends "<pid> <line>" to the folder's file "trace".
void Trace(const std::string& folder, const std::string& line);

// ---- Small helpers ----------------------------------------------------------------
// Whether a process with this id exists.
bool PidAlive(int pid);

// Hex digits of bytes (upper case) and back; nullopt for a malformed text.
std::string ToHex(const void* data, size_t size);
inline std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }
std::optional<std::string> FromHex(const std::string& hex);

// The whitespace-separated words of a line.
std::vector<std::string> Words(const std::string& line);

// A whole text as a number; false for anything else (empty, signs out of range, trailing).
template <class T>
bool Number(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && p == end;
}

}  // namespace simstore
