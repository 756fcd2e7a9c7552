#pragma once
// The server's password digest: the text with the digest suffix appended, in the ANSI code page,
// enciphered with PC1 under the digest key, then MD5, as 32 upper-case hexadecimal digits. Clients
// compute the same digest to log in, so the two built-in defaults below must never change; a site may
// choose its own values in the configuration file (keys "digestkey" and "digestsuffix").

#include <string>

namespace tarn {

inline constexpr wchar_t kDefaultDigestKey[] = L"Tw7#kR2p!Lq9vZ4m@Nx6&Hb3$Fs8*Jd1";
inline constexpr wchar_t kDefaultDigestSuffix[] = L"q4Vn!8Rz#2Kp6Yt@0Lw9Hc5&Mx3Bf7Gs";

// The cipher uses the key's first 16 characters, each reduced to its low byte, padded with blanks.
// On any failure the digest is the text unchanged.
std::wstring PasswordDigestWith(const std::wstring& text, const std::wstring& key, const std::wstring& suffix);

}  // namespace tarn
