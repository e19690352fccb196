/* The chief header compiles as strict C99 and its records have the layout
 * that translated programs rely on. */
#include "orlith.h"

#include <stddef.h>

typedef PCV_FILE_OF(int32_t) int_file;

int header_c99_check(void)
{
    pcv_file f;
    int_file g;
    metafont_mode mode = {0, 0, 300, 300};
    f.stream = NULL;
    f.buf = '\n';
    g.stream = NULL;
    g.buf = 0;
    (void)mode;
    return offsetof(pcv_file, stream) == 0 && offsetof(pcv_file, buf) == sizeof(FILE *) &&
           offsetof(int_file, buf) == sizeof(FILE *) &&
           offsetof(metafont_mode, horizontal_resolution) == 2 * sizeof(char *) &&
           f.buf == '\n' && g.buf == 0;
}
