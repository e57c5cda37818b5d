// Posting the HDL front end's messages, the one way every file of this
// library does it. hdl_message builds a message whose whole text is given,
// under its ID name; the posting functions take a message (null posts
// nothing), post it to the default report with its place attached and
// delete it, and say whether anything was posted.
#pragma once

#include <string>

#include "msg/msg.h"

// An error, warning or info (MSG_POST_TYPE_*) reading text, named id ("EVRFX2_...").
MSG_POST* hdl_message(int type, const std::string& id, const std::string& text);

bool hdl_post(MSG_POST* msg);
// At a source file and line (line 0: the whole file); no file, no place.
bool hdl_post_at(MSG_POST* msg, const std::string& file, int line);

// A parser's "syntax error, unexpected TOK_REG, expecting ',' or ';'" in
// words: "syntax error: the keyword "reg" is not expected here; expected
// "," or ";"". Any other text comes back as it is.
std::string hdl_syntax_error_in_words(const std::string& text);
