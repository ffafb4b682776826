// The dynamic-library module: resolving library names, loading through the
// ORVISTO_LIB_<NAME> overrides, and independent instances of one file.
#include "platform/DynLibrary.h"
#include "tests/support/TestSupport.h"

#include <p11-kit/pkcs11.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using platform::TDynLibrary;
using testsupport::ScopedEnv;
using testsupport::TempDir;

const char* const kCounterLibrary = ORVISTO_COUNTER_LIBRARY;
const char* const kDependentLibrary = ORVISTO_DEPENDENT_LIBRARY;  // its dependency is not found
const char* const kSoftHsmModule = ORVISTO_SOFTHSM2_MODULE;

using CounterFn = int (*)();

CounterFn Counter(const TDynLibrary& library) {
  return reinterpret_cast<CounterFn>(library.Symbol("CounterIncrement"));
}

// What the loader itself says when it is asked to load this file.
std::string LoaderReason(const std::string& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return ::dlerror();
  ::dlclose(handle);
  return "(it loads)";
}

// Changes the working folder while it lives.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir) {
    char buffer[4096];
    old_ = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~ScopedWorkingDir() { EXPECT_EQ(::chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

TEST(DynLibrary, OverrideVariableNames) {
  EXPECT_EQ(platform::LibraryOverrideVariable("etpkcs11.dll"), "ORVISTO_LIB_ETPKCS11_DLL");
  EXPECT_EQ(platform::LibraryOverrideVariable("IKEYAPI.dll"), "ORVISTO_LIB_IKEYAPI_DLL");
  EXPECT_EQ(platform::LibraryOverrideVariable("EKeyC1D.dll"), "ORVISTO_LIB_EKEYC1D_DLL");
  EXPECT_EQ(platform::LibraryOverrideVariable("cryptokidll.dll"), "ORVISTO_LIB_CRYPTOKIDLL_DLL");
}

TEST(DynLibrary, ResolvesOverrideThenLoaderSearchThenNothing) {
  ScopedEnv unsetCrypto("ORVISTO_LIB_CRYPTO_DLL", nullptr);
  ScopedEnv unsetMissing("ORVISTO_LIB_NOSUCHVENDOR_DLL", nullptr);
  // libcrypto.so is found by the loader's own search (the development files are a
  // build dependency); the name is lower-cased and ".dll" dropped in any letter case.
  EXPECT_EQ(platform::ResolveLibraryFile("CRYPTO.DLL"), "libcrypto.so");
  EXPECT_EQ(platform::ResolveLibraryFile("NoSuchVendor.dll"), "");
  {
    // The override's value stands as it is, also when it names no file.
    ScopedEnv set("ORVISTO_LIB_NOSUCHVENDOR_DLL", "/nonexistent/libvendor.so");
    EXPECT_EQ(platform::ResolveLibraryFile("NoSuchVendor.dll"), "/nonexistent/libvendor.so");
    EXPECT_EQ(TDynLibrary::Open("NoSuchVendor.dll"), nullptr);
  }
  {
    ScopedEnv empty("ORVISTO_LIB_NOSUCHVENDOR_DLL", "");  // empty counts as unset
    EXPECT_EQ(platform::ResolveLibraryFile("NoSuchVendor.dll"), "");
  }
}

TEST(DynLibrary, OpensThroughTheOverrideAndFindsEntries) {
  ScopedEnv set("ORVISTO_LIB_COUNTER_DLL", kCounterLibrary);
  testing::internal::CaptureStderr();
  std::unique_ptr<TDynLibrary> library = TDynLibrary::Open("counter.dll");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a library that loads is not reported
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->LibraryName(), "counter.dll");
  EXPECT_EQ(library->File(), kCounterLibrary);
  EXPECT_FALSE(library->IsPrivateCopy());
  ASSERT_NE(Counter(*library), nullptr);
  EXPECT_EQ(Counter(*library)(), 1);
  EXPECT_EQ(library->Symbol("C_GetFunctionList"), nullptr);
  EXPECT_EQ(library->Symbol(nullptr), nullptr);
}

// A file that does not load counts as not installed, and the loader's own reason goes
// to standard error under the library's name.
TEST(DynLibrary, FilesThatAreNoLibraryAreNotInstalled) {
  TempDir dir;
  testsupport::WriteFile(dir / "text.so", "not a shared library\n");
  testsupport::WriteFile(dir / "empty.so", "");
  testsupport::WriteFile(dir / "elf-header-only.so", std::string("\x7f" "ELF\x02\x01\x01", 7));
  for (const std::string& file : {dir / "text.so", dir / "empty.so", dir / "elf-header-only.so",
                                  dir / "missing.so", dir.path(), std::string(kDependentLibrary)}) {
    SCOPED_TRACE(file);
    ScopedEnv set("ORVISTO_LIB_VENDOR_DLL", file.c_str());
    const std::string reason = LoaderReason(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TDynLibrary::Open("vendor.dll"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot load vendor.dll: " + reason + "\n");
  }
  // The reason names what is missing, here the library's own dependency.
  EXPECT_NE(LoaderReason(kDependentLibrary).find("libtokens_counter_library.so"), std::string::npos);
  EXPECT_NE(LoaderReason(dir / "missing.so").find("No such file"), std::string::npos);
}

TEST(DynLibrary, AnOverrideWithoutAFolderIsNotSearchedFor) {
  // "libcrypto.so" is found by the loader's search; as an override it names a file in
  // the working folder, and there is none.
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  ScopedEnv set("ORVISTO_LIB_CRYPTO_DLL", "libcrypto.so");
  EXPECT_EQ(TDynLibrary::Open("crypto.dll"), nullptr);
}

TEST(DynLibrary, TwoOpensOfOneFileAreIndependentInstances) {
  ScopedEnv a("ORVISTO_LIB_FIRST_DLL", kCounterLibrary);
  ScopedEnv b("ORVISTO_LIB_SECOND_DLL", kCounterLibrary);
  std::unique_ptr<TDynLibrary> first = TDynLibrary::Open("first.dll");
  std::unique_ptr<TDynLibrary> second = TDynLibrary::Open("second.dll");
  std::unique_ptr<TDynLibrary> again = TDynLibrary::Open("first.dll");  // one name twice
  ASSERT_TRUE(first && second && again);
  EXPECT_FALSE(first->IsPrivateCopy());
  EXPECT_TRUE(second->IsPrivateCopy());
  EXPECT_EQ(second->File(), kCounterLibrary);  // the copy is not what the module shows

  EXPECT_EQ(Counter(*first)(), 1);
  EXPECT_EQ(Counter(*first)(), 2);
  EXPECT_EQ(Counter(*second)(), 1);
  EXPECT_EQ(Counter(*again)(), 1);
  EXPECT_EQ(Counter(*first)(), 3);

  // Unloading one instance leaves the others as they were.
  first.reset();
  EXPECT_EQ(Counter(*second)(), 2);
  std::unique_ptr<TDynLibrary> fresh = TDynLibrary::Open("first.dll");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Counter(*fresh)(), 1);
  EXPECT_EQ(Counter(*again)(), 2);
}

// A file already loaded whose private copy does not load: the loader's own reason for
// the copy reaches standard error under the library's name, as for a file that does
// not load at all. Here the file was replaced after its first load by one that is no
// library; the instance loaded before keeps working.
TEST(DynLibrary, APrivateCopyThatDoesNotLoadIsReportedWithTheLoadersReason) {
  TempDir dir;
  const std::string file = dir / "libvendor.so";
  std::filesystem::copy_file(kCounterLibrary, file);
  ScopedEnv a("ORVISTO_LIB_FIRST_DLL", file.c_str());
  ScopedEnv b("ORVISTO_LIB_SECOND_DLL", file.c_str());
  std::unique_ptr<TDynLibrary> first = TDynLibrary::Open("first.dll");
  ASSERT_NE(first, nullptr);
  testsupport::WriteFile(dir / "replacement", "not a shared library\n");
  ASSERT_EQ(::rename((dir / "replacement").c_str(), file.c_str()), 0);
  // What the loader says of such a file, after its path: ": invalid ELF header".
  const std::string other = dir / "other.so";
  testsupport::WriteFile(other, "not a shared library\n");
  const std::string reason = LoaderReason(other);
  ASSERT_EQ(reason.rfind(other + ": ", 0), 0u) << reason;
  const std::string words = reason.substr(other.size());

  testing::internal::CaptureStderr();
  EXPECT_EQ(TDynLibrary::Open("second.dll"), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  // "Cannot load second.dll: <the copy, named like the file>: invalid ELF header"
  EXPECT_EQ(said.rfind("Cannot load second.dll: /", 0), 0u) << said;
  const std::string end = "/libvendor.so" + words + "\n";
  EXPECT_TRUE(said.size() > end.size() && said.compare(said.size() - end.size(), end.size(), end) == 0) << said;
  EXPECT_EQ(Counter(*first)(), 1);
}

// SoftHSM2's module (C++, linked to OpenSSL) loaded twice through two overrides: each
// instance initialises on its own; one shared instance would answer the second
// C_Initialize with CKR_CRYPTOKI_ALREADY_INITIALIZED.
TEST(DynLibrary, SoftHsmModuleTwiceGivesTwoInitialisableInstances) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "tokens").c_str(), 0700), 0);
  testsupport::WriteFile(dir / "softhsm2.conf", "directories.tokendir = " + (dir / "tokens") +
                                                    "\nobjectstore.backend = file\nlog.level = ERROR\n");
  ScopedEnv conf("SOFTHSM2_CONF", (dir / "softhsm2.conf").c_str());
  ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", kSoftHsmModule);
  ScopedEnv b("ORVISTO_LIB_CRYPTOKIDLL_DLL", kSoftHsmModule);

  std::unique_ptr<TDynLibrary> modules[2] = {TDynLibrary::Open("etpkcs11.dll"),
                                             TDynLibrary::Open("cryptokidll.dll")};
  CK_FUNCTION_LIST_PTR lists[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(modules[i], nullptr) << i;
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(modules[i]->Symbol("C_GetFunctionList"));
    ASSERT_NE(getList, nullptr);
    ASSERT_EQ(getList(&lists[i]), CKR_OK);
  }
  ASSERT_NE(lists[0], lists[1]);
  EXPECT_EQ(lists[0]->C_Initialize(nullptr), CKR_OK);
  EXPECT_EQ(lists[1]->C_Initialize(nullptr), CKR_OK);
  EXPECT_EQ(lists[0]->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
  CK_ULONG slots[2] = {};
  for (int i = 0; i < 2; ++i) EXPECT_EQ(lists[i]->C_GetSlotList(CK_FALSE, nullptr, &slots[i]), CKR_OK);
  EXPECT_EQ(slots[0], slots[1]);
  EXPECT_EQ(lists[0]->C_Finalize(nullptr), CKR_OK);
  // The other instance is still initialised after the first finalised.
  EXPECT_EQ(lists[1]->C_GetSlotList(CK_FALSE, nullptr, &slots[1]), CKR_OK);
  EXPECT_EQ(lists[1]->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
