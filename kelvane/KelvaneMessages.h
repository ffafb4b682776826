// The numbers of Kelvane's own messages in the message table: the ID store's and the
// main window's texts. The token layer's numbers are in tokens/TokenMessages.h.
#pragma once

#include <cstdint>

namespace kelvane {

inline constexpr uint8_t kMsgCannotOpen = 53;           // "Cannot open file \"%s\""
inline constexpr uint8_t kMsgCannotSave = 54;           // "Could not save the file \"%s\""
inline constexpr uint8_t kMsgEnterMasterPassword = 55;  // "Please input current Master Password"
inline constexpr uint8_t kMsgCannotDecrypt = 56;        // "Cannot decrypt the ID store file (%s) contents. ..."
inline constexpr uint8_t kMsgInvalidStore = 57;         // "Invalid ID store file (%s) contents."
inline constexpr uint8_t kMsgNewPassword = 58;          // "New Password"
inline constexpr uint8_t kMsgConfirmPassword = 59;      // "Confirm Password"
inline constexpr uint8_t kMsgMasterPasswordTitle = 60;  // "Master Password is used to protect the ID store file. ..."
inline constexpr uint8_t kMsgNameExists = 61;           // "User Name \"%s\" already exists"
inline constexpr uint8_t kMsgConfirmNewId = 62;         // "Are you sure to create an ID \"%s\" (%s)? ..."
inline constexpr uint8_t kMsgInvalidKeyData = 64;       // "Invalid key data"

}  // namespace kelvane
