#pragma once

#include <curl/curl.h>

namespace zelvaro {

struct UploadState;

// Answers curl's question about the server's host key (a curl_khstat): a known key passes; an
// unknown one passes only when it is the one the user accepted, which is then added to the
// known hosts. A refusal is recorded in state as the upload's failure and host-key problem.
int checkSftpHostKey(UploadState &state, const curl_khkey *found, curl_khmatch match);

} // namespace zelvaro
