/* The yardstick for the program's cost: the same dialogue as a minimal C program would write
   it, with stdio and scanf, dynamically linked. */
#include <stdio.h>

int main(void) {
    int a = 0, b = 0, c = 0, d = 0;
    puts("Programma che legge la somma di due frazioni.");
    fputs("Leggi la prima frazione (num den):  ", stdout);
    fflush(stdout);
    scanf("%d %d", &a, &b);
    fputs("Leggi la seconda frazione (num den):  ", stdout);
    fflush(stdout);
    scanf("%d %d", &c, &d);
    printf("La frazione risultato della somma e':  %lld/%lld\n\n", (long long)a * d + (long long)c * b,
           (long long)b * d);
    fputs("Premere un tasto per continuare . . . \n", stdout);
    return 0;
}
