// Variants of our codec libraries for the binding tests: each build reports the
// version its definitions give and, by option, stands in for a faulty library.
#include <xmmintrin.h>

#include "lib/media/codeclibs/CodecLibExport.h"

using namespace sentrova::media::codeclib;

#ifdef VARIANT_RECORD_MXCSR
// The floating-point control word the library's start-up code ran with.
static unsigned loadMXCSR = 0;
__attribute__((constructor)) static void RecordMXCSR() { loadMXCSR = _mm_getcsr(); }
CODECLIB_EXPORT unsigned VariantLoadMXCSR() { return loadMXCSR; }
#endif

#ifdef VARIANT_ZERO_PROGRESS
// A general codec library whose encoder answers 0 but takes and writes nothing.
static int context = 0;
CODECLIB_EXPORT THandle CreateAudioEncoder(std::int32_t, const TCodecAudioParams*) { return &context; }
CODECLIB_EXPORT std::int32_t EncodeAudioPacket(THandle, const std::uint8_t*, std::int32_t* inLen, std::uint8_t*,
                                               std::int32_t* outLen) {
  *inLen = 0;
  *outLen = 0;
  return kPacketDone;
}
CODECLIB_EXPORT void FreeAVCodec(THandle) {}
#endif

#ifdef VARIANT_SRTP
// The SRTP interface: srtp_init answers VARIANT_SRTP_INIT_RESULT, srtp_shutdown
// is counted, every other routine does nothing.
// The two routines the binding calls have the types libsrtp's header gives them
// (its status type, an enumeration known to C++ by this name), so that a call
// through the binding's pointers is a call of the right type.
typedef enum { srtp_err_status_ok = 0, srtp_err_status_fail = 1 } srtp_err_status_t;
static int shutdownCount = 0;
CODECLIB_EXPORT srtp_err_status_t srtp_init() { return static_cast<srtp_err_status_t>(VARIANT_SRTP_INIT_RESULT); }
CODECLIB_EXPORT srtp_err_status_t srtp_shutdown() {
  ++shutdownCount;
  return srtp_err_status_ok;
}
CODECLIB_EXPORT int VariantShutdownCount() { return shutdownCount; }
#define SRTP_NAME(n) \
  CODECLIB_EXPORT int n() { return 0; }
SRTP_NAME(srtp_protect) SRTP_NAME(srtp_protect_mki) SRTP_NAME(srtp_unprotect) SRTP_NAME(srtp_unprotect_mki)
SRTP_NAME(srtp_create) SRTP_NAME(srtp_add_stream) SRTP_NAME(srtp_remove_stream) SRTP_NAME(srtp_update)
SRTP_NAME(srtp_update_stream) SRTP_NAME(srtp_crypto_policy_set_rtp_default)
SRTP_NAME(srtp_crypto_policy_set_rtcp_default) SRTP_NAME(srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32)
SRTP_NAME(srtp_crypto_policy_set_aes_cm_128_null_auth) SRTP_NAME(srtp_crypto_policy_set_null_cipher_hmac_sha1_80)
SRTP_NAME(srtp_crypto_policy_set_null_cipher_hmac_null) SRTP_NAME(srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80)
SRTP_NAME(srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32) SRTP_NAME(srtp_crypto_policy_set_aes_cm_256_null_auth)
SRTP_NAME(srtp_crypto_policy_set_aes_gcm_128_8_auth) SRTP_NAME(srtp_crypto_policy_set_aes_gcm_256_8_auth)
SRTP_NAME(srtp_crypto_policy_set_aes_gcm_128_8_only_auth) SRTP_NAME(srtp_crypto_policy_set_aes_gcm_256_8_only_auth)
SRTP_NAME(srtp_crypto_policy_set_aes_gcm_128_16_auth) SRTP_NAME(srtp_crypto_policy_set_aes_gcm_256_16_auth)
SRTP_NAME(srtp_dealloc) SRTP_NAME(srtp_crypto_policy_set_from_profile_for_rtp)
SRTP_NAME(srtp_crypto_policy_set_from_profile_for_rtcp) SRTP_NAME(srtp_profile_get_master_key_length)
SRTP_NAME(srtp_profile_get_master_salt_length) SRTP_NAME(srtp_append_salt_to_key) SRTP_NAME(srtp_protect_rtcp)
SRTP_NAME(srtp_protect_rtcp_mki) SRTP_NAME(srtp_unprotect_rtcp) SRTP_NAME(srtp_unprotect_rtcp_mki)
SRTP_NAME(srtp_set_user_data) SRTP_NAME(srtp_get_user_data) SRTP_NAME(srtp_install_event_handler)
SRTP_NAME(srtp_get_version_string) SRTP_NAME(srtp_get_version) SRTP_NAME(srtp_set_debug_module)
SRTP_NAME(srtp_list_debug_modules) SRTP_NAME(srtp_install_log_handler) SRTP_NAME(srtp_get_protect_trailer_length)
SRTP_NAME(srtp_get_protect_rtcp_trailer_length) SRTP_NAME(srtp_set_stream_roc)
#ifndef VARIANT_SRTP_WITHOUT_ROC
SRTP_NAME(srtp_get_stream_roc)
#endif
#endif

#ifdef VARIANT_DEWARP
// The dewarp library's names, doing nothing.
#define DEWARP_NAME(n) \
  CODECLIB_EXPORT int n() { return 0; }
DEWARP_NAME(NewInterface) DEWARP_NAME(DeleteInterface) DEWARP_NAME(SetVideoParams) DEWARP_NAME(SetViewType)
DEWARP_NAME(SetPosition) DEWARP_NAME(SetCameraPosition) DEWARP_NAME(SetZoomLimits) DEWARP_NAME(Update)
DEWARP_NAME(GetPosition) DEWARP_NAME(SetLens) DEWARP_NAME(GetLensDescriptionCount) DEWARP_NAME(GetLensDescription)
DEWARP_NAME(GetErrorString) DEWARP_NAME(SetFiltering) DEWARP_NAME(SetProjectionType)
DEWARP_NAME(GetPositionFromOutputVideoPoint) DEWARP_NAME(GetPositionFromOutputVideoPolygon_1)
DEWARP_NAME(GetMarkersInfo) DEWARP_NAME(SetFoV)
#endif
