/*
 * Binds libsrtp 2's exports from its library file into the global SRTPLib table and runs the
 * library's own initialization after loading. Unlike the codec bindings, loading and unloading are
 * handed to base::TUnitProcs as a start-up and shut-down pair rather than run by a static object.
 * Both are wrapped so that srtp_init follows a successful load and srtp_shutdown precedes the
 * unload of a loaded library. A library loaded through LoadSRTPLibrary stays loaded only when
 * srtp_init succeeds. The binding is a function-local static built on first use, so the public
 * functions work even when called before this unit's globals are initialized.
 */
#include "lib/media/codecs/USRTPLib.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSRTPLibProcs SRTPLib;

namespace {

TCodecLibraryBinding& Binding() {
  // No version requirement is given; libsrtp's own srtp_get_version is bound as an ordinary
  // export.
  static TCodecLibraryBinding binding("SNV64SRTP.dll", {},
      {
          CodecEntry("srtp_init", SRTPLib.srtp_init),
          CodecEntry("srtp_shutdown", SRTPLib.srtp_shutdown),
          CodecEntry("srtp_protect", SRTPLib.srtp_protect),
          CodecEntry("srtp_protect_mki", SRTPLib.srtp_protect_mki),
          CodecEntry("srtp_unprotect", SRTPLib.srtp_unprotect),
          CodecEntry("srtp_unprotect_mki", SRTPLib.srtp_unprotect_mki),
          CodecEntry("srtp_create", SRTPLib.srtp_create),
          CodecEntry("srtp_add_stream", SRTPLib.srtp_add_stream),
          CodecEntry("srtp_remove_stream", SRTPLib.srtp_remove_stream),
          CodecEntry("srtp_update", SRTPLib.srtp_update),
          CodecEntry("srtp_update_stream", SRTPLib.srtp_update_stream),
          CodecEntry("srtp_crypto_policy_set_rtp_default", SRTPLib.srtp_crypto_policy_set_rtp_default),
          CodecEntry("srtp_crypto_policy_set_rtcp_default", SRTPLib.srtp_crypto_policy_set_rtcp_default),
          CodecEntry("srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32", SRTPLib.srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32),
          CodecEntry("srtp_crypto_policy_set_aes_cm_128_null_auth", SRTPLib.srtp_crypto_policy_set_aes_cm_128_null_auth),
          CodecEntry("srtp_crypto_policy_set_null_cipher_hmac_sha1_80", SRTPLib.srtp_crypto_policy_set_null_cipher_hmac_sha1_80),
          CodecEntry("srtp_crypto_policy_set_null_cipher_hmac_null", SRTPLib.srtp_crypto_policy_set_null_cipher_hmac_null),
          CodecEntry("srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80", SRTPLib.srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80),
          CodecEntry("srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32", SRTPLib.srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32),
          CodecEntry("srtp_crypto_policy_set_aes_cm_256_null_auth", SRTPLib.srtp_crypto_policy_set_aes_cm_256_null_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_128_8_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_128_8_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_256_8_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_256_8_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_128_8_only_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_128_8_only_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_256_8_only_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_256_8_only_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_128_16_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_128_16_auth),
          CodecEntry("srtp_crypto_policy_set_aes_gcm_256_16_auth", SRTPLib.srtp_crypto_policy_set_aes_gcm_256_16_auth),
          CodecEntry("srtp_dealloc", SRTPLib.srtp_dealloc),
          CodecEntry("srtp_crypto_policy_set_from_profile_for_rtp", SRTPLib.srtp_crypto_policy_set_from_profile_for_rtp),
          CodecEntry("srtp_crypto_policy_set_from_profile_for_rtcp", SRTPLib.srtp_crypto_policy_set_from_profile_for_rtcp),
          CodecEntry("srtp_profile_get_master_key_length", SRTPLib.srtp_profile_get_master_key_length),
          CodecEntry("srtp_profile_get_master_salt_length", SRTPLib.srtp_profile_get_master_salt_length),
          CodecEntry("srtp_append_salt_to_key", SRTPLib.srtp_append_salt_to_key),
          CodecEntry("srtp_protect_rtcp", SRTPLib.srtp_protect_rtcp),
          CodecEntry("srtp_protect_rtcp_mki", SRTPLib.srtp_protect_rtcp_mki),
          CodecEntry("srtp_unprotect_rtcp", SRTPLib.srtp_unprotect_rtcp),
          CodecEntry("srtp_unprotect_rtcp_mki", SRTPLib.srtp_unprotect_rtcp_mki),
          CodecEntry("srtp_set_user_data", SRTPLib.srtp_set_user_data),
          CodecEntry("srtp_get_user_data", SRTPLib.srtp_get_user_data),
          CodecEntry("srtp_install_event_handler", SRTPLib.srtp_install_event_handler),
          CodecEntry("srtp_get_version_string", SRTPLib.srtp_get_version_string),
          CodecEntry("srtp_get_version", SRTPLib.srtp_get_version),
          CodecEntry("srtp_set_debug_module", SRTPLib.srtp_set_debug_module),
          CodecEntry("srtp_list_debug_modules", SRTPLib.srtp_list_debug_modules),
          CodecEntry("srtp_install_log_handler", SRTPLib.srtp_install_log_handler),
          CodecEntry("srtp_get_protect_trailer_length", SRTPLib.srtp_get_protect_trailer_length),
          CodecEntry("srtp_get_protect_rtcp_trailer_length", SRTPLib.srtp_get_protect_rtcp_trailer_length),
          CodecEntry("srtp_set_stream_roc", SRTPLib.srtp_set_stream_roc),
          CodecEntry("srtp_get_stream_roc", SRTPLib.srtp_get_stream_roc)});
  return binding;
}

// The lambda drops LoadSRTPLibrary's bool result; UnloadSRTPLibrary already returns nothing and is
// passed directly.
const base::TUnitProcs unitProcs([] { LoadSRTPLibrary(); }, &UnloadSRTPLibrary);

}  // namespace

bool SRTPLibraryLoaded() { return Binding().Loaded(); }

bool LoadSRTPLibrary() {
  // Returning early keeps srtp_init from being called a second time on a library that is already
  // initialized.
  if (Binding().Loaded()) return true;
  // The argument true is passed only in this binding; when this load fails, nothing was loaded and
  // there is nothing to shut down.
  if (!Binding().Load(true)) return false;
  // A failed srtp_init unloads through Binding() directly, not UnloadSRTPLibrary, so srtp_shutdown
  // is not called for a library that never initialized; the return below then reads false.
  if (SRTPLib.srtp_init() != srtp_err_status_ok) Binding().Unload();
  return Binding().Loaded();
}

void UnloadSRTPLibrary() {
  // When nothing is loaded, no SRTPLib routine is called and the function does nothing, so a
  // second unload is a no-op.
  if (!Binding().Loaded()) return;
  // srtp_shutdown runs before the library is freed, because its code goes away with the library.
  SRTPLib.srtp_shutdown();
  Binding().Unload();
}

std::string GetSRTPLibraryFileName() { return Binding().FileName(); }
void SetSRTPLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
