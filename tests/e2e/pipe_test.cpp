// The real executable with piped standard input: what it writes must match byte for byte.
#include "dialogue_cases.hpp"
#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Names a case in test reports by its name rather than by its bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

namespace {

const std::string kDialogue =
    "Programma che legge la somma di due frazioni.\n"
    "Leggi la prima frazione (num den):  "
    "Leggi la seconda frazione (num den):  "
    "La frazione risultato della somma e':  ";

// Without a terminal on standard input the pause writes its prompt and goes on at once.
const std::string kPause = "Premere un tasto per continuare . . . \n";

class PipedRun : public testing::TestWithParam<DialogueCase> {};

TEST_P(PipedRun, WritesTheWholeDialogueAndExitsWithZero) {
    const DialogueCase& c = GetParam();
    const FinishedRun run = runWithPipes(programCommand(), c.input, 30);
    EXPECT_EQ(run.out, kDialogue + c.result + "\n\n" + kPause);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PipedRun, testing::ValuesIn(dialogueCases),
                         [](const testing::TestParamInfo<DialogueCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setProgramCommand(argc, argv);
    return RUN_ALL_TESTS();
}
