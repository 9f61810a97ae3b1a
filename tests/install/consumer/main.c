/*
 * Prints the library version and exits 0 only if it is "0.4.8".
 */
#include <folivant.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    printf("%s\n", pdf_version());
    return strcmp(pdf_version(), "0.4.8") == 0 ? 0 : 1;
}
