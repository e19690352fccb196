/* tfm_client - behaves like a translated TeX-family program that loads the
 * metrics of one font.
 *
 *     tfm_client NAME
 *
 * It starts through _pcv_startup, opens NAME through olopentfmfil and reads
 * the file with the run-time calls the way TeX reads a TFM file: the first
 * byte is in the buffer variable after the open, the rest of the first word
 * comes with one block read, the rest one element at a time.  It prints
 *
 *     opened NAME
 *     first byte N
 *     length words LF      (the file's own length field, in 4-byte words)
 *     bytes B              (how many bytes the file holds)
 *
 * and exits with 0, or prints "cannot open NAME" and exits with 3. */
#include "orlith.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    pcv_file tfm = {NULL, 0};
    unsigned char header[3];
    long bytes = 1;
    unsigned length_words;

    _pcv_startup(argc, argv);
    olfirstword();
    if (pcvargc != 2) {
        fprintf(stderr, "usage: tfm_client NAME\n");
        return 2;
    }
    olafterinit();
    if (!olopentfmfil(&tfm, pcvargv[1])) {
        printf("cannot open %s\n", pcvargv[1]);
        return 3;
    }
    printf("opened %s\nfirst byte %u\n", pcvargv[1], (unsigned)tfm.buf);
    length_words = (unsigned)tfm.buf << 8;
    _pcv_fread_n(tfm.stream, &tfm.buf, 1, header, sizeof header);
    if (!feof(tfm.stream)) {
        length_words |= header[0];
        bytes += (long)sizeof header;
        for (;;) {
            _pcv_fread(tfm.stream, &tfm.buf, 1);
            if (feof(tfm.stream))
                break;
            ++bytes;
        }
    } else {
        bytes = -1; /* shorter than one word */
    }
    printf("length words %u\nbytes %ld\n", length_words, bytes);
    fclose(tfm.stream);
    ollastword();
    return 0;
}
