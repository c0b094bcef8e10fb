// The process's cookie text: the cookies that the browser hands to the
// renderer, as "name=value" items joined by "; ", sent with every HTTP
// transfer of the system. Empty in the browser process.
#pragma once

#include <mutex>
#include <string>

// Guarded by g_cookie_string_lock; read it with CookieStringCopy.
extern std::string g_cookieString;
extern std::mutex g_cookie_string_lock;

// A copy of the cookie text taken under the lock.
std::string CookieStringCopy();

// Takes one "name=value" item: a cookie already present gets the new value in
// its place, a new one is appended. So the text holds one value per cookie
// name, the latest, in the order the names first arrived, however often the
// same cookies are handed over.
void MergeCookieItem(const std::string& item);
