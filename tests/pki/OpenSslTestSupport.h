// Helpers of the tests that use the OpenSSL library as an outside peer: owners of its
// objects and the DER of an object through its i2d routine.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace ossltest {

template <class T, void (*Free)(T*)>
struct OsslFree {
  void operator()(T* p) const { Free(p); }
};

template <class T, void (*Free)(T*)>
using OsslPtr = std::unique_ptr<T, OsslFree<T, Free>>;

template <class T>
std::vector<uint8_t> I2d(int (*i2d)(const T*, unsigned char**), const T* value) {
  unsigned char* out = nullptr;
  const int n = i2d(value, &out);
  EXPECT_GT(n, 0);
  std::vector<uint8_t> bytes(out, out + std::max(n, 0));
  OPENSSL_free(out);
  return bytes;
}

}  // namespace ossltest
