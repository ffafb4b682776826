// The entries of the Crystal-1 vendor libraries in their binding order (rows 1 to
// 40): EKeyCr1.dll (Crystal-1B) exports rows 1 to 27 with the prefix "C1",
// EKeyC1D.dll (Crystal-1D) all 40 with the prefix "C1D". Every entry returns a 32-bit
// result. Arguments that the libraries take as a byte or a 16-bit value are passed
// as such; the other arguments are integers, handles or addresses, which on this
// platform travel as pointer-sized integers (a 32-bit value would cut an address).
// The system calls rows 1 to 10 only, with the types given there.
//
// X(row, Name, (parameters), (arguments))
#pragma once

#include <cstdint>

// Rows 1 to 10, the entries the system calls.
#define CRYSTAL1_CALLED_ENTRIES(X)                                                                \
  X(1, EnumDevices, (), ())                                                                       \
  X(2, OpenDevice, (int32_t index, int32_t* handle), (index, handle))                             \
  X(3, CloseDevice, (int32_t handle), (handle))                                                   \
  X(4, QueryName, (int32_t handle, char* buffer), (handle, buffer))                               \
  X(5, QuerySerialNumber, (int32_t handle, char* buffer), (handle, buffer))                       \
  X(6, SelfTest, (int32_t handle), (handle))                                                      \
  X(7, Format, (int32_t handle), (handle))                                                        \
  X(8, LogOn, (int32_t handle, const uint8_t* pin, uint8_t length), (handle, pin, length))        \
  X(9, LogOff, (int32_t handle), (handle))                                                        \
  X(10, ChangePassword, (int32_t handle, const uint8_t* pin, uint8_t length),                     \
    (handle, pin, length))

// Rows 11 to 27: in both libraries, never called by the system.
#define CRYSTAL1_UNCALLED_COMMON_ENTRIES(X)                                                       \
  X(11, GenerateHrngSequence, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3))              \
  X(12, SetLongtermKeys, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3))                   \
  X(13, HashPrivateKey, (intptr_t a1), (a1))                                                      \
  X(14, GenerateKeys, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5),          \
    (a1, a2, a3, a4, a5))                                                                         \
  X(15, CalculateSharedKey, (intptr_t a1, intptr_t a2, uint8_t a3, intptr_t a4),                  \
    (a1, a2, a3, a4))                                                                             \
  X(16, SignHash, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4), (a1, a2, a3, a4))         \
  X(17, ProvideStorageKey, (intptr_t a1, intptr_t a2, uint8_t a3), (a1, a2, a3))                  \
  X(18, ApplyPrivateKey, (intptr_t a1), (a1))                                                     \
  X(19, ReadBackPrivateKey, (intptr_t a1), (a1))                                                  \
  X(20, CheckPublicKey, (intptr_t a1, intptr_t a2, intptr_t a3, uint8_t a4), (a1, a2, a3, a4))    \
  X(21, RecoverPublicKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4),                   \
    (a1, a2, a3, a4))                                                                             \
  X(22, ErasePrivateKeys, (intptr_t a1), (a1))                                                    \
  X(23, ProtectData, (intptr_t a1, intptr_t a2, uint16_t a3, intptr_t a4), (a1, a2, a3, a4))      \
  X(24, UnprotectData, (intptr_t a1, intptr_t a2, uint16_t a3, intptr_t a4), (a1, a2, a3, a4))    \
  X(25, StoreUserData, (intptr_t a1, intptr_t a2, uint16_t a3), (a1, a2, a3))                     \
  X(26, LoadUserData, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3))                      \
  X(27, EraseUserData, (intptr_t a1), (a1))

// Rows 28 to 40: in the Crystal-1D library only, never called by the system.
#define CRYSTAL1_D_ONLY_ENTRIES(X)                                                                \
  X(28, GenerateSessionKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4),                 \
    (a1, a2, a3, a4))                                                                             \
  X(29, ExportSessionKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4),                   \
    (a1, a2, a3, a4))                                                                             \
  X(30, ReleaseSessionKey, (intptr_t a1, intptr_t a2), (a1, a2))                                  \
  X(31, ImportSessionKey,                                                                         \
    (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6),               \
    (a1, a2, a3, a4, a5, a6))                                                                     \
  X(32, AddSessionKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5),         \
    (a1, a2, a3, a4, a5))                                                                         \
  X(33, AddSessionKeyWithLongtermKey,                                                             \
    (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5), (a1, a2, a3, a4, a5))      \
  X(34, SetSessionIV, (intptr_t a1, intptr_t a2, intptr_t a3), (a1, a2, a3))                      \
  X(35, EncryptDecryptData, (intptr_t a1, intptr_t a2, intptr_t a3, uint16_t a4),                 \
    (a1, a2, a3, a4))                                                                             \
  X(36, AddLongtermKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5),        \
    (a1, a2, a3, a4, a5))                                                                         \
  X(37, DeleteLongtermKey, (intptr_t a1, intptr_t a2), (a1, a2))                                  \
  X(38, GetLongtermKeysCount, (intptr_t a1, intptr_t a2), (a1, a2))                               \
  X(39, GetLongtermKey, (intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5),        \
    (a1, a2, a3, a4, a5))                                                                         \
  X(40, DeleteKeys, (intptr_t a1, intptr_t a2), (a1, a2))

#define CRYSTAL1_COMMON_ENTRIES(X) CRYSTAL1_CALLED_ENTRIES(X) CRYSTAL1_UNCALLED_COMMON_ENTRIES(X)
#define CRYSTAL1_ALL_ENTRIES(X) CRYSTAL1_COMMON_ENTRIES(X) CRYSTAL1_D_ONLY_ENTRIES(X)

// Rows of each library.
constexpr int kCrystal1BEntryCount = 27;
constexpr int kCrystal1DEntryCount = 40;
