/*
 * Declares the table of libsrtp 2 entry points bound at run time and the functions that load,
 * unload, test and name the library behind it. Every field takes its type from libsrtp's own
 * declaration in srtp2/srtp.h, so a call through the table is checked against the real prototype.
 * decltype needs only the header's declarations, not the library's symbols. A field is usable only
 * while SRTPLibraryLoaded() is true.
 */
#pragma once
// Binding of the SRTP library ("SNV64SRTP.dll", the libsrtp 2 interface). Its
// start-up procedure loads it: it is kept only when all of its routines are
// present and srtp_init succeeds. Its shut-down procedure calls srtp_shutdown
// and frees it.
#include <srtp2/srtp.h>

#include <string>
#include <string_view>

namespace sentrova::media {

// One nullptr-initialized function pointer per exported routine; because the table is
// constant-initialized, the binding can fill it from any unit's start-up code.
struct TSRTPLibProcs {
  // Called by LoadSRTPLibrary right after each successful load; a failure there frees the library
  // again.
  decltype(&::srtp_init) srtp_init = nullptr;
  // Called by UnloadSRTPLibrary before the library is freed.
  decltype(&::srtp_shutdown) srtp_shutdown = nullptr;
  decltype(&::srtp_protect) srtp_protect = nullptr;
  decltype(&::srtp_protect_mki) srtp_protect_mki = nullptr;
  decltype(&::srtp_unprotect) srtp_unprotect = nullptr;
  decltype(&::srtp_unprotect_mki) srtp_unprotect_mki = nullptr;
  // srtp_create makes a session from a policy; each session it returns is released with
  // srtp_dealloc while the library is still loaded.
  decltype(&::srtp_create) srtp_create = nullptr;
  decltype(&::srtp_add_stream) srtp_add_stream = nullptr;
  decltype(&::srtp_remove_stream) srtp_remove_stream = nullptr;
  decltype(&::srtp_update) srtp_update = nullptr;
  decltype(&::srtp_update_stream) srtp_update_stream = nullptr;
  decltype(&::srtp_crypto_policy_set_rtp_default) srtp_crypto_policy_set_rtp_default = nullptr;
  decltype(&::srtp_crypto_policy_set_rtcp_default) srtp_crypto_policy_set_rtcp_default = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32) srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32 = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_cm_128_null_auth) srtp_crypto_policy_set_aes_cm_128_null_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_null_cipher_hmac_sha1_80) srtp_crypto_policy_set_null_cipher_hmac_sha1_80 = nullptr;
  decltype(&::srtp_crypto_policy_set_null_cipher_hmac_null) srtp_crypto_policy_set_null_cipher_hmac_null = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80) srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80 = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32) srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32 = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_cm_256_null_auth) srtp_crypto_policy_set_aes_cm_256_null_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_128_8_auth) srtp_crypto_policy_set_aes_gcm_128_8_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_256_8_auth) srtp_crypto_policy_set_aes_gcm_256_8_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_128_8_only_auth) srtp_crypto_policy_set_aes_gcm_128_8_only_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_256_8_only_auth) srtp_crypto_policy_set_aes_gcm_256_8_only_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_128_16_auth) srtp_crypto_policy_set_aes_gcm_128_16_auth = nullptr;
  decltype(&::srtp_crypto_policy_set_aes_gcm_256_16_auth) srtp_crypto_policy_set_aes_gcm_256_16_auth = nullptr;
  // Releases a session from srtp_create; its code is freed with the library, so sessions are
  // released before UnloadSRTPLibrary.
  decltype(&::srtp_dealloc) srtp_dealloc = nullptr;
  decltype(&::srtp_crypto_policy_set_from_profile_for_rtp) srtp_crypto_policy_set_from_profile_for_rtp = nullptr;
  decltype(&::srtp_crypto_policy_set_from_profile_for_rtcp) srtp_crypto_policy_set_from_profile_for_rtcp = nullptr;
  decltype(&::srtp_profile_get_master_key_length) srtp_profile_get_master_key_length = nullptr;
  decltype(&::srtp_profile_get_master_salt_length) srtp_profile_get_master_salt_length = nullptr;
  decltype(&::srtp_append_salt_to_key) srtp_append_salt_to_key = nullptr;
  decltype(&::srtp_protect_rtcp) srtp_protect_rtcp = nullptr;
  decltype(&::srtp_protect_rtcp_mki) srtp_protect_rtcp_mki = nullptr;
  decltype(&::srtp_unprotect_rtcp) srtp_unprotect_rtcp = nullptr;
  decltype(&::srtp_unprotect_rtcp_mki) srtp_unprotect_rtcp_mki = nullptr;
  decltype(&::srtp_set_user_data) srtp_set_user_data = nullptr;
  decltype(&::srtp_get_user_data) srtp_get_user_data = nullptr;
  decltype(&::srtp_install_event_handler) srtp_install_event_handler = nullptr;
  decltype(&::srtp_get_version_string) srtp_get_version_string = nullptr;
  decltype(&::srtp_get_version) srtp_get_version = nullptr;
  decltype(&::srtp_set_debug_module) srtp_set_debug_module = nullptr;
  decltype(&::srtp_list_debug_modules) srtp_list_debug_modules = nullptr;
  decltype(&::srtp_install_log_handler) srtp_install_log_handler = nullptr;
  decltype(&::srtp_get_protect_trailer_length) srtp_get_protect_trailer_length = nullptr;
  decltype(&::srtp_get_protect_rtcp_trailer_length) srtp_get_protect_rtcp_trailer_length = nullptr;
  decltype(&::srtp_set_stream_roc) srtp_set_stream_roc = nullptr;
  decltype(&::srtp_get_stream_roc) srtp_get_stream_roc = nullptr;
};
// Defined in USRTPLib.cpp and filled by its binding on load.
extern TSRTPLibProcs SRTPLib;

// True only while a library loaded through LoadSRTPLibrary has passed srtp_init.
bool SRTPLibraryLoaded();
// Does nothing when loaded; True when the library is loaded.
bool LoadSRTPLibrary();
// Calls srtp_shutdown and then frees the library; does nothing when not loaded.
void UnloadSRTPLibrary();
// The file name the binding loads from, initially the name passed to the binding.
std::string GetSRTPLibraryFileName();
// LoadSRTPLibrary returns at once while a library is loaded, so a new name takes effect only after
// an unload.
void SetSRTPLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
