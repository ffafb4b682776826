// The pieces of PKCS#11 session handling that the PKCS#11 back-ends share: one open
// session (TSession), the attribute template builder (TAttrList) and the request
// kinds of OpenSession.
#pragma once

#include "foundation/Types.h"

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>

namespace tokens {

// Request kinds of OpenSession (bits).
constexpr uint8_t kKindReadWrite = 0x01;    // read/write session (else read-only)
constexpr uint8_t kKindNoLogin = 0x02;      // do not log in
constexpr uint8_t kKindInitAllowed = 0x04;  // offer to initialise the token or its user PIN
constexpr uint8_t kKindNoPrompt = 0x08;     // never prompt: report through kOutLoginNeeded

// One open session; closing it is the only end (it is never logged out).
class TSession {
 public:
  TSession(CK_FUNCTION_LIST_PTR functionList, size_t slotIndex, CK_SLOT_ID slotId,
           AnsiString serial, CK_FLAGS openFlags, uint8_t kind, CK_SESSION_HANDLE handle,
           const CK_SLOT_INFO& slotInfo, const CK_TOKEN_INFO& tokenInfo);
  ~TSession();  // C_CloseSession, result ignored
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  CK_FUNCTION_LIST_PTR FunctionList() const { return functionList_; }
  size_t SlotIndex() const { return slotIndex_; }
  CK_SLOT_ID SlotId() const { return slotId_; }
  const AnsiString& Serial() const { return serial_; }
  CK_FLAGS OpenFlags() const { return openFlags_; }
  uint8_t Kind() const { return kind_; }
  CK_SESSION_HANDLE Handle() const { return handle_; }
  const CK_SLOT_INFO& SlotInfo() const { return slotInfo_; }
  const CK_TOKEN_INFO& TokenInfo() const { return tokenInfo_; }

 private:
  CK_FUNCTION_LIST_PTR functionList_;
  size_t slotIndex_;
  CK_SLOT_ID slotId_;
  AnsiString serial_;
  CK_FLAGS openFlags_;
  uint8_t kind_;
  CK_SESSION_HANDLE handle_;
  CK_SLOT_INFO slotInfo_;
  CK_TOKEN_INFO tokenInfo_;
};

// A CK_ATTRIBUTE template under construction. It never owns the values its entries
// point to. Entries are never written past the array, whatever the capacity is set to.
class TAttrList {
 public:
  TAttrList() = default;
  ~TAttrList() { Clear(); }
  TAttrList(const TAttrList&) = delete;
  TAttrList& operator=(const TAttrList&) = delete;

  // Appends an entry; a full array grows to twice the larger of its capacity and 16.
  void Add(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length);
  // An entry pointing at a constant CK_BBOOL of TRUE or FALSE.
  void AddBool(CK_ATTRIBUTE_TYPE type, bool value);
  // Sets the capacity to n entries; entries beyond n are dropped.
  void SetCapacity(size_t n);
  // Overwrites the entries with zeros and frees the array.
  void Clear();

  CK_ATTRIBUTE_PTR Items() { return items_; }
  CK_ULONG Count() const { return static_cast<CK_ULONG>(count_); }
  size_t Capacity() const { return capacity_; }
  const CK_ATTRIBUTE& operator[](size_t i) const { return items_[i]; }

 private:
  CK_ATTRIBUTE* items_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tokens
