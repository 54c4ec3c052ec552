// Writes the dialogue's texts and cases as JSON on standard output, for the suites written in
// other languages (the page's, in JavaScript): one table for every suite. The pause prompt is
// the one CMake gives every test (SOMMA_PAUSE_PROMPT); the page's own words come with them.
#include "dialogue_cases.hpp"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace

int main() {
    std::cout << "{\"texts\": {\"title\": " << jsonString(kTitle) << ", \"firstPrompt\": " << jsonString(kFirstPrompt)
              << ", \"secondPrompt\": " << jsonString(kSecondPrompt) << ", \"resultText\": " << jsonString(kResultText)
              << ", \"pausePrompt\": " << jsonString(SOMMA_PAUSE_PROMPT)
              << ", \"startAgain\": " << jsonString(SOMMA_PAGE_START_AGAIN)
              << ", \"charactersLeftOut\": " << jsonString(SOMMA_PAGE_CHARACTERS_LEFT_OUT)
              << ", \"linesLeftOut\": " << jsonString(SOMMA_PAGE_LINES_LEFT_OUT) << "},\n\"cases\": [\n";
    bool first = true;
    for (const DialogueCase& c : dialogueCases) {
        std::cout << (first ? "" : ",\n") << "  {\"name\": " << jsonString(c.name)
                  << ", \"input\": " << jsonString(c.input) << ", \"result\": " << jsonString(c.result)
                  << ", \"dialogue\": " << jsonString(dialogueWithResult(c.result)) << "}";
        first = false;
    }
    std::cout << "\n]}\n";
    return std::cout ? 0 : 1;
}
