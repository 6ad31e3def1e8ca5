// The FastRPC calls that the library uses. A status of 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>

using remote_handle64 = uint64_t;

struct remote_arg {
  struct {
    void* data;
    size_t bytes;
  } buffer;
};

struct remote_rpc_control_unsigned_module {
  int domain;
  int enable;
};

inline constexpr int CDSP_DOMAIN_ID = 3;
inline constexpr uint32_t DSPRPC_CONTROL_UNSIGNED_MODULE = 2;

inline constexpr int kRemoteFailed = 1;
inline constexpr int kRemoteBadParameter = 14;

// The word that tells the method, and how many arguments of each kind follow.
constexpr uint32_t REMOTE_SCALARS_MAKEX(uint32_t attributes, uint32_t method, uint32_t inputs,
                                        uint32_t outputs, uint32_t in_handles,
                                        uint32_t out_handles) {
  return attributes << 29 | (method & 0x1F) << 24 | (inputs & 0xFF) << 16 | (outputs & 0xFF) << 8 |
         (in_handles & 0xF) << 4 | (out_handles & 0xF);
}
constexpr int RemoteMethod(uint32_t scalars) { return static_cast<int>(scalars >> 24 & 0x1F); }
constexpr int RemoteInputs(uint32_t scalars) { return static_cast<int>(scalars >> 16 & 0xFF); }

extern "C" {

// `uri` is "file:///<library>?<entry>&_modver=1.0&_dom=<domain>".
int remote_handle64_open(const char* uri, remote_handle64* handle);
int remote_handle64_invoke(remote_handle64 handle, uint32_t scalars, remote_arg* args);
int remote_handle64_close(remote_handle64 handle);

// Registrations are counted; an `fd` of -1 ends one.
void remote_register_buf_attr(void* buffer, int bytes, int fd, int attributes);

int remote_session_control(uint32_t request, void* data, uint32_t bytes);
}
