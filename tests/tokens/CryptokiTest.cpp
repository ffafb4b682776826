/*
 * Checks how PKCS#11 return values become message numbers and texts, the UTF-8 cut at a byte
 * limit, and how TCryptoki fails when its module is missing or lacks the entry. CkrMessage gives
 * the number and CkrTextA/CkrTextW the text from the message table: standard values take 101
 * upward in ascending order, four vendor values fixed numbers, and anything else 0 with its code
 * in hex. The CkrTexts fixture loads the default messages before each test, since every text comes
 * from that table.
 */
#include "tokens/Cryptoki.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tokens;

class CkrTexts : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
};

// The standard return values in ascending order, written out from the PKCS#11 names.
const CK_RV kStandard[] = {
    CKR_OK, CKR_CANCEL, CKR_HOST_MEMORY, CKR_SLOT_ID_INVALID, CKR_GENERAL_ERROR, CKR_FUNCTION_FAILED,
    CKR_ARGUMENTS_BAD, CKR_NO_EVENT, CKR_NEED_TO_CREATE_THREADS, CKR_CANT_LOCK, CKR_ATTRIBUTE_READ_ONLY,
    CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID, CKR_ATTRIBUTE_VALUE_INVALID, CKR_DATA_INVALID,
    CKR_DATA_LEN_RANGE, CKR_DEVICE_ERROR, CKR_DEVICE_MEMORY, CKR_DEVICE_REMOVED, CKR_ENCRYPTED_DATA_INVALID,
    CKR_ENCRYPTED_DATA_LEN_RANGE, CKR_FUNCTION_CANCELED, CKR_FUNCTION_NOT_PARALLEL, CKR_FUNCTION_NOT_SUPPORTED,
    CKR_KEY_HANDLE_INVALID, CKR_KEY_SIZE_RANGE, CKR_KEY_TYPE_INCONSISTENT, CKR_KEY_NOT_NEEDED, CKR_KEY_CHANGED,
    CKR_KEY_NEEDED, CKR_KEY_INDIGESTIBLE, CKR_KEY_FUNCTION_NOT_PERMITTED, CKR_KEY_NOT_WRAPPABLE,
    CKR_KEY_UNEXTRACTABLE, CKR_MECHANISM_INVALID, CKR_MECHANISM_PARAM_INVALID, CKR_OBJECT_HANDLE_INVALID,
    CKR_OPERATION_ACTIVE, CKR_OPERATION_NOT_INITIALIZED, CKR_PIN_INCORRECT, CKR_PIN_INVALID, CKR_PIN_LEN_RANGE,
    CKR_PIN_EXPIRED, CKR_PIN_LOCKED, CKR_SESSION_CLOSED, CKR_SESSION_COUNT, CKR_SESSION_HANDLE_INVALID,
    CKR_SESSION_PARALLEL_NOT_SUPPORTED, CKR_SESSION_READ_ONLY, CKR_SESSION_EXISTS,
    CKR_SESSION_READ_ONLY_EXISTS, CKR_SESSION_READ_WRITE_SO_EXISTS, CKR_SIGNATURE_INVALID,
    CKR_SIGNATURE_LEN_RANGE, CKR_TEMPLATE_INCOMPLETE, CKR_TEMPLATE_INCONSISTENT, CKR_TOKEN_NOT_PRESENT,
    CKR_TOKEN_NOT_RECOGNIZED, CKR_TOKEN_WRITE_PROTECTED, CKR_UNWRAPPING_KEY_HANDLE_INVALID,
    CKR_UNWRAPPING_KEY_SIZE_RANGE, CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, CKR_USER_ALREADY_LOGGED_IN,
    CKR_USER_NOT_LOGGED_IN, CKR_USER_PIN_NOT_INITIALIZED, CKR_USER_TYPE_INVALID,
    CKR_USER_ANOTHER_ALREADY_LOGGED_IN, CKR_USER_TOO_MANY_TYPES, CKR_WRAPPED_KEY_INVALID,
    CKR_WRAPPED_KEY_LEN_RANGE, CKR_WRAPPING_KEY_HANDLE_INVALID, CKR_WRAPPING_KEY_SIZE_RANGE,
    CKR_WRAPPING_KEY_TYPE_INCONSISTENT, CKR_RANDOM_SEED_NOT_SUPPORTED, CKR_RANDOM_NO_RNG,
    CKR_BUFFER_TOO_SMALL, CKR_SAVED_STATE_INVALID, CKR_INFORMATION_SENSITIVE, CKR_STATE_UNSAVEABLE,
    CKR_CRYPTOKI_NOT_INITIALIZED, CKR_CRYPTOKI_ALREADY_INITIALIZED, CKR_MUTEX_BAD, CKR_MUTEX_NOT_LOCKED};

TEST_F(CkrTexts, EveryStandardValueHasItsOwnMessageInOrder) {
  // Guards the numbering below: one value dropped or added would shift every number after it.
  ASSERT_EQ(std::size(kStandard), 83u);
  for (size_t i = 0; i < std::size(kStandard); ++i) {
    const uint8_t number = CkrMessage(kStandard[i]);
    // Numbers are consecutive by position: CKR_OK gets 101, CKR_CANCEL 102, the 83rd value 183.
    EXPECT_EQ(number, 101 + i) << std::hex << kStandard[i];
    // The text is the table entry for that number, not a separate copy.
    EXPECT_EQ(CkrTextA(kStandard[i]), foundation::MsgTextA(number));
    EXPECT_FALSE(CkrTextA(kStandard[i]).empty());
  }
  EXPECT_EQ(CkrTextA(CKR_PIN_INCORRECT), "The specified PIN is incorrect.");
  EXPECT_EQ(CkrTextW(CKR_OK), u"The function executed successfully.");
  EXPECT_EQ(CkrTextA(CKR_USER_PIN_NOT_INITIALIZED), "The normal user's PIN has not yet been initialised");
}

// The four vendor values map to 191, 192, 198 and 199, not to consecutive numbers.
TEST_F(CkrTexts, VendorValues) {
  EXPECT_EQ(CkrMessage(0x80000001UL), 191);
  EXPECT_EQ(CkrMessage(0x80000002UL), 192);
  EXPECT_EQ(CkrMessage(0x80000003UL), 198);
  EXPECT_EQ(CkrMessage(0x80000004UL), 199);
  EXPECT_EQ(CkrTextA(CKR_LIBRARY_NOT_FOUND), "Token driver is not installed or PKCS#11 API library is missing.");
  EXPECT_EQ(CkrTextA(CKR_PRIVATE_KEY_PIN_INCORRECT), "The Private Key PIN is incorrect.");
  // 191 and 192 have no built-in text: the code is shown rather than an empty box.
  EXPECT_EQ(CkrTextA(0x80000001UL), "PKCS#11 error 0x80000001");
}

TEST_F(CkrTexts, ValuesOutsideTheTableShowTheirCode) {
  struct Case {
    CK_RV rv;
    const char* text;
  };
  // A value without a number shows at least eight upper-case hex digits and more when needed:
  // 0x130 becomes 0x00000130, 0x100000000 keeps all nine.
  const Case cases[] = {
      {0x130, "PKCS#11 error 0x00000130"},  // CKR_DOMAIN_PARAMS_INVALID, newer than the table
      {0x004, "PKCS#11 error 0x00000004"},
      {0x7FFFFFFF, "PKCS#11 error 0x7FFFFFFF"},
      {0x80000005UL, "PKCS#11 error 0x80000005"},
      {0x1'0000'0000UL, "PKCS#11 error 0x100000000"},  // no narrowing to 32 bits
      {0x1'0000'00A0UL, "PKCS#11 error 0x1000000A0"},  // not taken for CKR_PIN_INCORRECT
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CkrMessage(c.rv), 0) << c.text;
    EXPECT_EQ(CkrTextA(c.rv), c.text);
    // The wide text is the ANSI text widened.
    EXPECT_EQ(CkrTextW(c.rv), foundation::AnsiToWide(c.text));
  }
}

TEST(CutUtf8, CutsOnlyOnCharacterBoundaries) {
  const std::string e = "\xC3\xA9";          // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";   // €, 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, 4 bytes
  // 31 bytes plus a 2-byte é make 33, over 32, so é is dropped whole instead of split.
  EXPECT_EQ(CutUtf8(std::string(31, 'a') + e, 32), std::string(31, 'a'));
  EXPECT_EQ(CutUtf8(std::string(30, 'a') + e, 32), std::string(30, 'a') + e);
  EXPECT_EQ(CutUtf8(std::string(30, 'a') + euro, 32), std::string(30, 'a'));
  EXPECT_EQ(CutUtf8(std::string(29, 'a') + clef, 32), std::string(29, 'a'));
  // 28 plus 4 fills 32 exactly, so only the trailing b goes.
  EXPECT_EQ(CutUtf8(std::string(28, 'a') + clef + "b", 32), std::string(28, 'a') + clef);
  EXPECT_EQ(CutUtf8("short", 32), "short");
}

// The loader: a missing module answers "library not found" at every call, a module
// without the entry a general error; nothing is loaded before the first call.
TEST(TCryptokiLoader, MissingModuleAndMissingEntry) {
  testsupport::TempDir dir;
  {
    testsupport::ScopedEnv env("ORVISTO_LIB_TEST_PKCS11_DLL", (dir / "missing.so").c_str());
    // The name maps to ORVISTO_LIB_TEST_PKCS11_DLL, the variable set just above.
    TCryptoki loader("test_pkcs11.dll");
    CK_FUNCTION_LIST_PTR list = nullptr;
    EXPECT_EQ(loader.GetFunctionList(list), CKR_LIBRARY_NOT_FOUND);
    // Asked again, the loader gives the same code, and the list stays null.
    EXPECT_EQ(loader.GetFunctionList(list), CKR_LIBRARY_NOT_FOUND);
    EXPECT_EQ(list, nullptr);
  }
  {
    // This module loads but lacks the entry, which gives a general error instead of library not
    // found.
    testsupport::ScopedEnv env("ORVISTO_LIB_TEST_PKCS11_DLL", ORVISTO_NOENTRY_MODULE);
    TCryptoki loader("test_pkcs11.dll");
    CK_FUNCTION_LIST_PTR list = nullptr;
    EXPECT_EQ(loader.GetFunctionList(list), CKR_GENERAL_ERROR);
    EXPECT_EQ(loader.GetFunctionList(list), CKR_GENERAL_ERROR);
  }
}

}  // namespace
