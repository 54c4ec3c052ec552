/* The yardstick for the program's cost: the same dialogue as a minimal C program would write
   it, with stdio and scanf, linked as the program is. */
#include "expected_texts.h"

#include <stdio.h>

int main(void) {
    int a = 0, b = 0, c = 0, d = 0;
    puts(SOMMA_TITLE);
    fputs(SOMMA_FIRST_PROMPT, stdout);
    fflush(stdout);
    scanf("%d %d", &a, &b);
    fputs(SOMMA_SECOND_PROMPT, stdout);
    fflush(stdout);
    scanf("%d %d", &c, &d);
    printf(SOMMA_RESULT_TEXT "%lld/%lld\n\n", (long long)a * d + (long long)c * b,
           (long long)b * d);
    fputs(SOMMA_PAUSE_PROMPT "\n", stdout);
    return 0;
}
