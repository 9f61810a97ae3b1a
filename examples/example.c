/* A small host program using only the public header. */
#include <folivant.h>
#include <stdio.h>

int main(void) {
    const char *err;
    printf("folivant %s\n", pdf_version());

    err = pdf_last_error_message();
    printf("last error: %s\n", err ? err : "(none)");
    return 0;
}
