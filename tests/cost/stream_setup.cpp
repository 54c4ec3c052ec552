// The fixed cost of C++ streams: a program that writes one line through std::cout, whose
// start-up sets up the standard streams and their locale as the program's does.
#include <iostream>

int main() { std::cout << "somma\n"; }
