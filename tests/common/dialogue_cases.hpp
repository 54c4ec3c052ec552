// Whole runs of the program: what is typed, and the result it must write for it.
#pragma once

#include "expected_texts.h"

#include <ostream>
#include <string>

// The dialogue's texts, as every suite expects them.
inline const std::string kTitle = SOMMA_TITLE;
inline const std::string kFirstPrompt = SOMMA_FIRST_PROMPT;
inline const std::string kSecondPrompt = SOMMA_SECOND_PROMPT;
inline const std::string kResultText = SOMMA_RESULT_TEXT;

// Everything the dialogue writes when its result is result, up to the pause: the title, both
// prompts, the result line and the empty line after it.
inline std::string dialogueWithResult(const std::string& result) {
    return kTitle + "\n" + kFirstPrompt + kSecondPrompt + kResultText + result + "\n\n";
}

struct DialogueCase {
    const char* name;    // a test name: letters, digits and underscores
    const char* input;   // everything typed, as one stream
    const char* result;  // written after "La frazione risultato della somma e':  "
};

inline constexpr DialogueCase dialogueCases[] = {
    {"one_half_plus_one_third", "1 2\n1 3\n", "5/6"},
    {"equal_quarters", "1 4\n1 4\n", "1/2"},
    {"equal_halves", "1 2\n1 2\n", "1/1"},
    {"reduced_by_four", "5 6\n7 10\n", "23/15"},
    {"reduced_by_six", "1 6\n1 3\n", "1/2"},
    {"zero_numerator_not_reduced", "2 3\n-2 3\n", "0/9"},
    {"zero_numerator_negative_denominator", "1 2\n1 -2\n", "0/-4"},
    {"negative_numerator", "-1 2\n1 3\n", "-1/6"},
    {"second_term_larger_and_negative", "1 3\n-1 2\n", "-1/6"},
    {"sign_stays_on_denominator", "1 -2\n1 3\n", "1/-6"},
    {"negative_whole", "-1 2\n-1 2\n", "-1/1"},
    {"zero_denominator_carried", "3 0\n1 2\n", "6/0"},
    {"denominator_past_32_bits", "1 65536\n1 65536\n", "1/32768"},
    {"most_negative_reduced", "-2147483648 2\n0 1\n", "-1073741824/1"},
    {"numerator_past_32_bits", "2147483647 1\n1 1\n", "2147483648/1"},
    {"numerator_two_to_the_63", "-2147483648 -2147483648\n-2147483648 -2147483648\n", "2/1"},
    {"large_coprime", "2147483647 2147483646\n0 1\n", "2147483647/2147483646"},
    {"coprime_near_a_million", "1000003 1000005\n0 1\n", "1000003/1000005"},
    {"plus_signs", "+3 4\n+1 4\n", "1/1"},
    {"all_on_one_line", "1 2 1 3\n", "5/6"},
    {"each_on_its_own_line", " \t\n1\n\n2\n  1\n3", "5/6"},
    {"extra_text_after_fourth", "1 2\n1 3 e poi 7 8\n", "5/6"},
    {"typed_as_slash_fraction", "1/2\n1 3\n", "0/0"},
    {"letters", "abc\n", "0/0"},
    {"empty_input", "", "0/0"},
    {"above_range_last", "1 2\n1 99999999999\n", "2147483649/4294967294"},
    {"below_range_last", "1 2\n1 -99999999999\n", "-1073741823/-2147483648"},
    {"above_range_first_fails_the_rest", "99999999999 1\n1 1\n", "0/0"},
};

// Names a case in test reports by its name rather than by its bytes, which change from build
// to build.
inline void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

// Names each case's test after the case, for a parameterized suite over the table.
struct DialogueCaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return caseInfo.param.name;
    }
};
