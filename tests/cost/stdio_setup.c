/* The same line written through stdio: what a C program pays for it, start-up included. */
#include <stdio.h>

int main(void) {
    puts("somma");
    return 0;
}
