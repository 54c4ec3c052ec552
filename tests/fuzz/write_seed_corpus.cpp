// Writes the end-to-end cases' inputs into a folder, one file per case named after it: the
// fuzzer's starting points, kept in step with the cases by being made from them.
#include "dialogue_cases.hpp"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_seed_corpus FOLDER\n";
        return 2;
    }
    for (const DialogueCase& c : dialogueCases) {
        std::ofstream seed(std::string(argv[1]) + "/" + c.name, std::ios::binary);
        seed << c.input;
        seed.close();
        if (!seed) {
            std::cerr << "cannot write the seed " << c.name << '\n';
            return 1;
        }
    }
    return 0;
}
