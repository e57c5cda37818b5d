// The parser's syntax errors in words.
#include <gtest/gtest.h>

#include "hdl/hdl_msg.h"

TEST(HdlMsg, SyntaxErrorsReadInWords) {
    struct Case {
        const char* parser;
        const char* words;
    };
    // Keyword tokens lose TOK_ and are quoted in lower case, while TOK_ID and TOK_CONSTVAL become
    // plain words and OP_LE its symbol. Expected tokens are joined by commas with "or" before the
    // last: four give ",", "=", ";" or "[". Without an expecting part the sentence ends after
    // "here".
    const Case cases[] = {
        {"syntax error, unexpected TOK_REG, expecting ',' or '=' or ';' or '['",
         "syntax error: the keyword \"reg\" is not expected here; expected \",\", \"=\", \";\" or \"[\""},
        {"syntax error, unexpected TOK_ID", "syntax error: a name is not expected here"},
        {"syntax error, unexpected TOK_ENDMODULE", "syntax error: the keyword \"endmodule\" is not expected here"},
        {"syntax error, unexpected ';'", "syntax error: \";\" is not expected here"},
        {"syntax error, unexpected ',', expecting ')'", "syntax error: \",\" is not expected here; expected \")\""},
        {"syntax error, unexpected end of file", "syntax error: the end of the file is not expected here"},
        {"syntax error, unexpected OP_LE, expecting TOK_ID or TOK_CONSTVAL",
         "syntax error: \"<=\" is not expected here; expected a name or a number"},
        // Texts that are not the parser's syntax errors stay as they are.
        {"syntax error", "syntax error"},
        {"Identifier `\\w' is implicitly declared.", "Identifier `\\w' is implicitly declared."},
    };
    // A row that differs does not stop the loop, so the parser's text is printed to tell which one
    // it was.
    for (const Case& c : cases) EXPECT_EQ(hdl_syntax_error_in_words(c.parser), c.words) << c.parser;
}
