// Downloads through libcurl, with the address rules of the I/O component checked first.
#include "io/lumivex_io.h"
#include "platform/shared_library.h"
#define CURL_DISABLE_TYPECHECK  // the calls go through the pointers below, not the checking macros
#include <curl/curl.h>

namespace {

// libcurl (and the dozens of libraries it brings) is opened by the first download, not at start-up.
#define LX_CURL_FUNCTIONS(X)                                                                            \
  X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_setopt) \
  X(curl_easy_strerror) X(curl_global_init)
// One slot for each name in LX_CURL_FUNCTIONS. The same list drives the binding below, so a
// function added there gets both its slot and its symbol.
struct TCurlApi {
  LX_CURL_FUNCTIONS(LX_TABLE_SLOT)
};

// Returns null when the library cannot be used and only then writes to why.
const TCurlApi* curlApi(std::string& why) {
  std::string error;
  const TCurlApi* api = LXLazyTable<TCurlApi>(
      [](TCurlApi& t) -> std::string {
        std::string reason;
        void* lib = LXOpenSharedLibrary({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}, &reason);
        if (!lib) return reason;
#define LX_CURL_BIND(f) LX_BIND_SYMBOL(lib, t, f, "libcurl")
        LX_CURL_FUNCTIONS(LX_CURL_BIND)
#undef LX_CURL_BIND
        t.curl_global_init(CURL_GLOBAL_DEFAULT);
        return {};
      },
      &error);
  if (!api) why = "downloads need libcurl: " + error;
  return api;
}

// The macros below send ordinary-looking curl calls through this pointer, so it must be set before
// the first of them runs; LXDownload does that ahead of curl_easy_init.
const TCurlApi* gCurl = nullptr;
// curl.h defines these two as macros even without its type checks.
#undef curl_easy_getinfo
#undef curl_easy_setopt
#define curl_easy_cleanup gCurl->curl_easy_cleanup
#define curl_easy_getinfo gCurl->curl_easy_getinfo
#define curl_easy_init gCurl->curl_easy_init
#define curl_easy_perform gCurl->curl_easy_perform
#define curl_easy_setopt gCurl->curl_easy_setopt
#define curl_easy_strerror gCurl->curl_easy_strerror

}  // namespace

namespace {

struct Sink {
  std::vector<uint8_t>* out;
  TProgressRec* pr;
  int64_t max;
  bool tooBig = false;
};

size_t onData(char* p, size_t size, size_t n, void* ud) {
  auto* s = static_cast<Sink*>(ud);
  const size_t len = size * n;
  // Tested before the bytes are stored, so the buffer does not grow past the limit: with a limit
  // of 100 and 90 bytes held, a block of 20 is refused whole. libcurl reports the short count as a
  // write error, and tooBig keeps the real reason.
  if ((int64_t)(s->out->size() + len) > s->max) {
    s->tooBig = true;
    return 0;  // stops the transfer
  }
  s->out->insert(s->out->end(), p, p + len);
  return len;
}

int onProgress(void* ud, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* s = static_cast<Sink*>(ud);
  // The total is 0 while the server has not given a length, so no percentage can be worked out.
  if (total > 0) s->pr->Report((double)now * 100.0 / (double)total);
  // A nonzero result makes libcurl stop the transfer, which is how an abort takes effect during a
  // download.
  return s->pr->IsAborting() ? 1 : 0;
}

// The address rules: a known scheme, a server, a path; "user:password@host" credentials.
bool checkAddress(const std::string& url, std::string& error) {
  // Only the scheme test uses the lower-case copy. It has the same length as url, so the offset
  // found in it also holds for the original.
  std::string l = url;
  for (auto& c : l) c = (char)std::tolower((unsigned char)c);
  size_t after = 0;
  for (const char* s : {"http://", "https://", "ftp://"})
    if (l.rfind(s, 0) == 0) after = std::string(s).size();
  if (after == 0) {
    error = "unsupported address scheme";
    return false;
  }
  const size_t slash = url.find('/', after);
  if (slash == std::string::npos || slash == after) {
    error = "the address has no path";
    return false;
  }
  const std::string server = url.substr(after, slash - after);
  // Searching from the right keeps an "@" inside a password with the credentials; what stands
  // before the last one must contain a colon.
  const size_t at = server.rfind('@');
  if (at != std::string::npos && server.substr(0, at).find(':') == std::string::npos) {
    error = "invalid credentials in the address";
    return false;
  }
  // Refuses control characters, spaces and DEL; bytes from 0x80 up pass.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7F) {
      error = "invalid character in the address";
      return false;
    }
  return true;
}

}  // namespace

bool LXDownload(const std::string& url, std::vector<uint8_t>& out, TProgressRec& pr, std::string& error,
                std::string* contentType) {
  out.clear();
  if (!checkAddress(url, error)) return false;
  if (!(gCurl = curlApi(error))) return false;
  CURL* c = curl_easy_init();
  if (!c) {
    error = "cannot start the download";
    return false;
  }
  const TLXGlobalSettings& g = LXGlobalSettings();
  Sink sink{&out, &pr, g.MaxDownloadBytes};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  // Narrower than the first address: a redirect may not lead to FTP.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Makes HTTP answers of 400 and above fail the transfer instead of delivering the error page as
  // data.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; Lumivex)");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  // Refuses a file whose announced size is already too large; onData enforces the same limit when
  // no size is announced.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)g.MaxDownloadBytes);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // At least 1, because libcurl takes 0 as no time limit at all.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, (long)std::max(1, g.DownloadTimeoutSeconds));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (!g.ProxyAddress.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, g.ProxyAddress.c_str());
    if (!g.ProxyUser.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, g.ProxyUser.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, g.ProxyPassword.c_str());
    }
  }
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (contentType) {
    // The string belongs to the handle, so it must be copied before curl_easy_cleanup.
    char* ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) *contentType = ct;
  }
  curl_easy_cleanup(c);
  bool ok = rc == CURLE_OK;
  // The order matters: a refused block and an abort also leave rc as an error, so their own
  // messages have to be chosen before the general ones.
  if (sink.tooBig || rc == CURLE_FILESIZE_EXCEEDED) error = "download larger than the limit";
  else if (pr.IsAborting()) error = "download aborted";
  else if (rc == CURLE_HTTP_RETURNED_ERROR) error = "server answered HTTP " + std::to_string(status);
  else if (rc != CURLE_OK) error = std::string("download failed: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc));
  // Only a 2xx answer (or an FTP transfer) is an image.
  if (ok && url.size() > 4 && (url[0] == 'h' || url[0] == 'H') && (status < 200 || status > 299)) {
    ok = false;
    error = "server answered HTTP " + std::to_string(status);
  }
  if (ok && out.empty()) {
    ok = false;
    error = "empty download";
  }
  // A failed transfer may have stored part of the data; the caller gets an empty buffer instead.
  if (!ok) out.clear();
  return ok;
}
