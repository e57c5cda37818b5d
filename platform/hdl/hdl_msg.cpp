/*
 * Builds and posts message objects, and rewrites a parser's syntax-error text in plain words.
 * Posting goes through one function, which picks the call with or without a place by whether a
 * file name was given. The rewriting is separate string work that posts nothing: it cuts the text
 * into the unexpected token and the list of expected ones, then passes each token through the same
 * translation, so both halves name a token alike.
 */
#include "hdl/hdl_msg.h"

#include <cctype>
#include <memory>
#include <vector>

MSG_POST* hdl_message(int type, const std::string& id, const std::string& text) {
    // Any type other than error or warning gives an info message. The casts are needed because the
    // branches create different classes, and ?: finds no common pointer type by itself.
    MSG_POST* msg = type == MSG_POST_TYPE_ERROR     ? static_cast<MSG_POST*>(new MSG_E)
                    : type == MSG_POST_TYPE_WARNING ? static_cast<MSG_POST*>(new MSG_W)
                                                    : static_cast<MSG_POST*>(new MSG_I);
    // The text goes in as an argument, not as part of the format, so a percent sign in it is not
    // read as an insert. The id does become part of the format.
    msg->fill_args(("%1!s!/" + id).c_str(), {MSG_BASE::to_arg(text)});
    return msg;
}

bool hdl_post(MSG_POST* msg) { return hdl_post_at(msg, std::string(), 0); }

// With an empty file name the line number is dropped, whatever its value.
bool hdl_post_at(MSG_POST* msg, const std::string& file, int line) {
    return file.empty() ? msg_post(msg) : msg_post_at(msg, file, line);
}

namespace {

// Tokens whose name is not the text they stand for, in words or as written.
struct TOKEN_WORDS {
    const char* token;
    const char* words;
};
// Names are matched whole and case-sensitively. A TOK_ operator without a row would be worded as a
// keyword (TOK_INCREMENT as "increment"), and an OP_ or ATTR_ name without one comes out raw.
constexpr TOKEN_WORDS token_words[] = {
    {"TOK_ID", "a name"},
    {"TOK_CONSTVAL", "a number"},
    {"TOK_CONSTANT", "a number"},
    {"TOK_BASE", "a number"},
    {"TOK_BASED_CONSTVAL", "a number"},
    {"TOK_UNBASED_UNSIZED_CONSTVAL", "a number"},
    {"TOK_REALVAL", "a real number"},
    {"TOK_STRING", "a string"},
    {"TOK_PRIMITIVE", "a gate primitive"},
    {"TOK_MSG_TASKS", "a system task"},
    {"TOK_USER_TYPE", "a type name"},
    {"TOK_PKG_USER_TYPE", "a type name"},
    {"TOK_SVA_LABEL", "a label"},
    {"TOK_SPECIFY_OPER", "a specify operator"},
    {"TOK_SYNOPSYS_FULL_CASE", "a full_case directive"},
    {"TOK_SYNOPSYS_PARALLEL_CASE", "a parallel_case directive"},
    {"TOK_TIME_SCALE", "`timescale"},
    {"TOK_TO_SIGNED", "\"$signed\""},
    {"TOK_TO_UNSIGNED", "\"$unsigned\""},
    {"TOK_DPI_FUNCTION", "the keyword \"import\""},
    {"TOK_IGNORED_SPECIFY", "the keyword \"specify\""},
    {"TOK_SPECIFY_AND", "\"&&&\""},
    {"TOK_IGNORED_SPECIFY_AND", "\"&&&\""},
    {"TOK_PACKAGESEP", "\"::\""},
    {"TOK_INCREMENT", "\"++\""},
    {"TOK_DECREMENT", "\"--\""},
    {"TOK_POS_INDEXED", "\"+:\""},
    {"TOK_NEG_INDEXED", "\"-:\""},
    {"TOK_WILDCARD_CONNECT", "\".*\""},
    {"TOK_BIT_OR_ASSIGN", "\"|=\""},
    {"TOK_BIT_AND_ASSIGN", "\"&=\""},
    {"TOK_BIT_XOR_ASSIGN", "\"^=\""},
    {"TOK_ADD_ASSIGN", "\"+=\""},
    {"TOK_SUB_ASSIGN", "\"-=\""},
    {"TOK_DIV_ASSIGN", "\"/=\""},
    {"TOK_MOD_ASSIGN", "\"%=\""},
    {"TOK_MUL_ASSIGN", "\"*=\""},
    {"TOK_SHL_ASSIGN", "\"<<=\""},
    {"TOK_SHR_ASSIGN", "\">>=\""},
    {"TOK_SSHL_ASSIGN", "\"<<<=\""},
    {"TOK_SSHR_ASSIGN", "\">>>=\""},
    {"ATTR_BEGIN", "\"(*\""},
    {"ATTR_END", "\"*)\""},
    {"DEFATTR_BEGIN", "\"{*\""},
    {"DEFATTR_END", "\"*}\""},
    {"OP_POW", "\"**\""},
    {"OP_LOR", "\"||\""},
    {"OP_LAND", "\"&&\""},
    {"OP_EQ", "\"==\""},
    {"OP_NE", "\"!=\""},
    {"OP_LE", "\"<=\""},
    {"OP_GE", "\">=\""},
    {"OP_EQX", "\"===\""},
    {"OP_NEX", "\"!==\""},
    {"OP_NAND", "\"~&\""},
    {"OP_NOR", "\"~|\""},
    {"OP_XNOR", "\"~^\""},
    {"OP_SHL", "\"<<\""},
    {"OP_SHR", "\">>\""},
    {"OP_SSHL", "\"<<<\""},
    {"OP_SSHR", "\">>>\""},
    {"OP_CAST", "\"'\""},
    {"$end", "the end of the file"},
    {"end of file", "the end of the file"},
    {"$undefined", "a character the language does not allow"},
    {"invalid token", "a character the language does not allow"},
};

// One token of the parser's text in words: a quoted character ("';'") as
// written, a keyword token (TOK_ENDMODULE) as its keyword, the others by
// the table; an unknown name stays as it is.
std::string token_in_words(std::string token) {
    while (!token.empty() && token.back() == ' ') token.pop_back();
    while (!token.empty() && token.front() == ' ') token.erase(0, 1);
    // Three characters are the shortest quoted token with something between the quotes.
    if (token.size() >= 3 && token.front() == '\'' && token.back() == '\'')
        return "\"" + token.substr(1, token.size() - 2) + "\"";
    // Must run before the TOK_ rule below, which would otherwise turn TOK_ID into the keyword
    // "id".
    for (const TOKEN_WORDS& t : token_words)
        if (token == t.token) return t.words;
    // The length test keeps a bare "TOK_" from becoming an empty keyword.
    if (token.rfind("TOK_", 0) == 0 && token.size() > 4) {
        std::string keyword = token.substr(4);
        for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return "the keyword \"" + keyword + "\"";
    }
    return token;
}

// "a or b or c" as "a, b or c", each in words.
std::string alternatives_in_words(const std::string& list) {
    std::vector<std::string> items;
    for (size_t at = 0;;) {
        size_t next = list.find(" or ", at);
        // For the last item the count is npos, which takes the rest of the list. In "',' or ';'"
        // the separator is found at 3, so the next item starts at 7.
        items.push_back(token_in_words(list.substr(at, next == std::string::npos ? next : next - at)));
        if (next == std::string::npos) break;
        at = next + 4;
    }
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // With three items the separators are ", " and then " or "; with two, just " or ".
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

std::string hdl_syntax_error_in_words(const std::string& text) {
    static const std::string head = "syntax error, unexpected ";
    const size_t at = text.find(head);
    if (at == std::string::npos) return text;
    std::string rest = text.substr(at + head.size());
    std::string expected;
    // Searching for the whole phrase keeps a quoted comma intact: "',', expecting ';'" is cut at
    // 3, after the token. The 12 is the phrase's length.
    if (size_t comma = rest.find(", expecting "); comma != std::string::npos) {
        expected = rest.substr(comma + 12);
        rest.resize(comma);
    }
    // Whatever stood before the syntax error is kept in front.
    std::string out = text.substr(0, at) + "syntax error: " + token_in_words(rest) + " is not expected here";
    if (!expected.empty()) out += "; expected " + alternatives_in_words(expected);
    return out;
}
