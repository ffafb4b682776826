/* The interface of the iKey 1000 library (IKEYAPI.dll) as the simulator offers it:
 * the 22 entries with their argument order and sizes. Every argument is a 32-bit
 * value or an address, every result a 32-bit signed status (0 success). The vendor's
 * library uses the standard calling convention of 32-bit Windows; on Linux the
 * entries are plain C functions.
 *
 * This header only declares the entries: programs never link the library, they load
 * it by name and bind each entry with dlsym. */
#ifndef ORVISTO_SIMULATORS_IKEYAPI_H
#define ORVISTO_SIMULATORS_IKEYAPI_H

#include <stdint.h>

#if defined(IKEYAPI_BUILDING)
#define IKEYAPI_EXPORT __attribute__((visibility("default")))
#else
#define IKEYAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

IKEYAPI_EXPORT int32_t ikey_CreateContext(uint32_t* context, uint32_t flags, uint32_t apiVersion);
IKEYAPI_EXPORT int32_t ikey_DeleteContext(uint32_t context);
IKEYAPI_EXPORT int32_t ikey_OpenDevice(uint32_t context, uint32_t mode, const void* data);
IKEYAPI_EXPORT int32_t ikey_CloseDevice(uint32_t context);
IKEYAPI_EXPORT int32_t ikey_ChangeDir(uint32_t context, uint32_t flags, uint32_t dirId,
                                      const char* name);
IKEYAPI_EXPORT int32_t ikey_OpenFile(uint32_t context, uint32_t flags, uint32_t fileId,
                                     void* info, uint32_t infoSize);
IKEYAPI_EXPORT int32_t ikey_CloseFile(uint32_t context);
IKEYAPI_EXPORT int32_t ikey_Directory(uint32_t context, uint32_t flags, uint32_t index,
                                      void* info, uint32_t infoSize);
IKEYAPI_EXPORT int32_t ikey_GetFileInfo(uint32_t context, uint32_t flags, uint32_t fileId,
                                        uint32_t reserved, void* info, uint32_t infoSize);
IKEYAPI_EXPORT int32_t ikey_Read(uint32_t context, uint32_t flags, uint32_t reserved, void* buffer,
                                 uint32_t length, uint32_t* count);
IKEYAPI_EXPORT int32_t ikey_Write(uint32_t context, uint32_t flags, uint32_t reserved,
                                  const void* buffer, uint32_t length, uint32_t* count);
IKEYAPI_EXPORT int32_t ikey_CreateDir(uint32_t context, uint32_t flags, const char* name,
                                      uint32_t dirId, void* dirInfo, uint32_t dirInfoSize);
IKEYAPI_EXPORT int32_t ikey_DeleteDir(uint32_t context, uint32_t flags, uint32_t dirId,
                                      const char* name);
IKEYAPI_EXPORT int32_t ikey_CreateFile(uint32_t context, uint32_t flags, void* info,
                                       uint32_t infoSize);
IKEYAPI_EXPORT int32_t ikey_Verify(uint32_t context, uint32_t kind, const void* code,
                                   uint32_t length);
IKEYAPI_EXPORT int32_t ikey_ChangeCode(uint32_t context, uint32_t kind, const void* oldCode,
                                       uint32_t oldLength, const void* newCode,
                                       uint32_t newLength);
IKEYAPI_EXPORT int32_t ikey_ResetSecurityState(uint32_t context, uint32_t flags);
IKEYAPI_EXPORT int32_t ikey_Cleanup(uint32_t context, uint32_t flags);
IKEYAPI_EXPORT int32_t ikey_GetProperty(uint32_t context, uint32_t id, uint32_t flags,
                                        void* buffer, uint32_t size);
IKEYAPI_EXPORT int32_t ikey_SetProperty(uint32_t context, uint32_t id, uint32_t flags,
                                        const void* buffer, uint32_t size);
IKEYAPI_EXPORT int32_t ikey_GetLibVersion(void);
IKEYAPI_EXPORT int32_t ikey_GetDriverVersion(void);

#ifdef __cplusplus
}
#endif

#endif
