/* banner: prints the bytes pixvu prints when started with no argument, on
 * the same streams, and ends with its exit code: the floor under pixvu's
 * start-up. The bytes come from a run of pixvu at build time (banner.h,
 * written by embed_output.cmake).
 */
#include <unistd.h>

#include "banner.h"

int main(void) {
    if (write(1, kOut, sizeof kOut - 1) < 0 || write(2, kErr, sizeof kErr - 1) < 0) return 2;
    return kStatus;
}
