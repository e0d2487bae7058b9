#pragma once
// Socket error numbers as the library's socket owners know them (the classic
// numbering: 10048 address in use, 10061 refused, 11001 host not found, ...)
// and their texts. The socket layer reports every failure through these.
#include <stdexcept>
#include <string>

namespace dossiva::platform::net {

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The number for an errno value; 0 stays 0; an errno without a counterpart is
// returned as it is.
int SocketErrorFromErrno(int error);
// The number for a getaddrinfo result (EAI_*); 0 stays 0.
int SocketErrorFromResolver(int error);
// The text of a number; "Unknown error #N" for one without.
std::string SocketErrorDesc(int error);

// A socket operation that failed at once: its number, and a message with the
// number's text and the operation.
class ESocketError : public std::runtime_error {
 public:
  ESocketError(int code, const std::string& operation)
      : std::runtime_error(SocketErrorDesc(code) + " (#" + std::to_string(code) + " in " + operation + ")"), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace dossiva::platform::net
