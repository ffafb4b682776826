// The numbers of the token layer's messages in the message table. Numbers below 200
// are the same in both programs' tables and are named here; the few whose number
// differs between the programs are asked from TokenMessageNumber, so that no back-end
// writes a number that would be right in one program only.
#pragma once

#include "foundation/Product.h"

#include <cstdint>

namespace tokens {

// ---- The same in both programs -----------------------------------------------------

inline constexpr uint8_t kMsgWrongUserPin = 33;        // "Invalid PIN specified"
inline constexpr uint8_t kMsgWrongSoPin = 34;          // "Invalid Security Officer PIN specified"
inline constexpr uint8_t kMsgEnterUserPin = 35;        // "Please enter current Token User PIN"
inline constexpr uint8_t kMsgEnterSoPin = 36;          // "Please enter current Token Security Officer PIN"
inline constexpr uint8_t kMsgTokenNotFound = 37;       // "Token not found"
inline constexpr uint8_t kMsgTokenInUse = 38;          // "Token in use"
inline constexpr uint8_t kMsgError = 39;               // "Error"
inline constexpr uint8_t kMsgUnnamed = 40;             // "Unnamed"
inline constexpr uint8_t kMsgSetTokenName = 41;        // "Set Token Name"
inline constexpr uint8_t kMsgEnterTokenName = 42;      // "Please enter a new Token Name"
inline constexpr uint8_t kMsgNameTooLong = 43;         // "Length of a Token Name should not exceed %d characters"
inline constexpr uint8_t kMsgChangeUserPin = 44;       // "Change User PIN"
inline constexpr uint8_t kMsgNewUserPin = 45;          // "Please enter new User PIN"
inline constexpr uint8_t kMsgPin = 46;                 // "PIN"
inline constexpr uint8_t kMsgConfirmPin = 47;          // "Confirm PIN"
inline constexpr uint8_t kMsgUnblockUserPin = 48;      // "Unblock User PIN"
inline constexpr uint8_t kMsgChangeSoPin = 49;         // "Change Security Officer PIN"
inline constexpr uint8_t kMsgNewSoPin = 50;            // "Please enter new Security Officer PIN"
inline constexpr uint8_t kMsgMemoryOf = 52;            // "%d of %d"
inline constexpr uint8_t kMsgCopyIdToToken = 63;       // "Copy ID to Token"
inline constexpr uint8_t kMsgDeleteIdFromToken = 68;   // "Delete ID from Token"
inline constexpr uint8_t kMsgCannotReadId = 90;        // "Cannot read Vesperon ID for \"%s\" from the token."
inline constexpr uint8_t kMsgInsertIdToken = 91;       // "Please insert a token containing Vesperon ID for \"%s\"."
inline constexpr uint8_t kMsgStartup = 92;             // "Vesperon Startup"
inline constexpr uint8_t kMsgCannotWrite = 94;         // "Cannot write data to the token"
inline constexpr uint8_t kMsgBytes = 100;              // "%s (bytes)"
inline constexpr uint8_t kMsgInitialiseToken = 184;    // "The token has not yet been initialised. ..."
inline constexpr uint8_t kMsgTokenInitialisation = 185;  // "Token Initialisation"
inline constexpr uint8_t kMsgSoPin = 186;              // "SO PIN"
inline constexpr uint8_t kMsgUserPin = 187;            // "User PIN"
inline constexpr uint8_t kMsgEnterTokenLabel = 188;    // "Please enter the new token label"
inline constexpr uint8_t kMsgSpecifiedTokenNotFound = 190;  // "The specified token could not be found"

// ---- Different in the two programs ---------------------------------------------------

enum class TTokenMessage {
  IdListPinCaption,   // the caption of the PIN prompt of a PKCS#11 ID listing (no text)
  ChangePinCaption,   // "Change Private Key PIN"
  Crystal1Code0,      // the text of Crystal-1 code 0; codes 1 to 14 follow it
  Crystal1CodeMinus1, // the text of Crystal-1 code -1
  Crystal1NotFound,   // the token-not-found format with one %s for the serial
};

// The number of the message in the given program's table; 0 (an entry without text)
// when that program has no such message.
uint8_t TokenMessageNumber(TTokenMessage message, foundation::TProgram program);
// The same for the running program.
uint8_t TokenMessageNumber(TTokenMessage message);

}  // namespace tokens
