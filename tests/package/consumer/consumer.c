/* A client of the installed library: the banner names the distribution. */
#include <orlith.h>
#include <string.h>

int main(int argc, char **argv)
{
    pcv_file out;
    (void)argc;
    pcvargv[0] = argv[0];
    out.stream = stdout;
    orlithbanner(&out);
    return strcmp(pcvargv[0], argv[0]) == 0 ? 0 : 1;
}
