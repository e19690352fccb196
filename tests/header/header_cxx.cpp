// The chief header compiles as C++ and links: every declared export exists.
#include "orlith.h"

// The definition is compiled as C, so without C linkage the mangled name would not be found.
extern "C" int header_c99_check(void);

int main()
{
    // Taking each address makes the linker resolve the symbol, so a declared export without a
    // definition fails the build before anything runs. Functions need the cast because a function
    // pointer does not convert to void pointer implicitly; the variables at the end do. A new
    // export in the header is covered only once it is added here.
    const void *exports[] = {
        reinterpret_cast<const void *>(&get_cfg_value), reinterpret_cast<const void *>(&set_cfg_value),
        reinterpret_cast<const void *>(&fatal_error), reinterpret_cast<const void *>(&orlithbanner),
        reinterpret_cast<const void *>(&get_home_directory), reinterpret_cast<const void *>(&open_file),
        reinterpret_cast<const void *>(&make_path), reinterpret_cast<const void *>(&find_file),
        reinterpret_cast<const void *>(&parse_web_filename), reinterpret_cast<const void *>(&olopentfmfil),
        reinterpret_cast<const void *>(&olopenvffile), reinterpret_cast<const void *>(&find_pk_file),
        reinterpret_cast<const void *>(&get_metafont_modes), reinterpret_cast<const void *>(&set_metafont_mode),
        reinterpret_cast<const void *>(&_pcv_startup), reinterpret_cast<const void *>(&_pcv_get_char),
        reinterpret_cast<const void *>(&_pcv_get_int), reinterpret_cast<const void *>(&_pcv_get_real),
        reinterpret_cast<const void *>(&_pcv_skip_to_eoln), reinterpret_cast<const void *>(&_pcv_fopen),
        reinterpret_cast<const void *>(&_pcv_fread_n), reinterpret_cast<const void *>(&_pcv_fread),
        reinterpret_cast<const void *>(&_pcv_fwrite), reinterpret_cast<const void *>(&_pcv_reset),
        reinterpret_cast<const void *>(&_pcv_fseek), reinterpret_cast<const void *>(&_pcv_round),
        reinterpret_cast<const void *>(&olfirstword), reinterpret_cast<const void *>(&olafterinit),
        reinterpret_cast<const void *>(&ollastword), &input, &output, &pcvargc, &pcvargv,
        &pcvpline, &pcvplen, &_pcv_start_time,
    };
    for (const void *p : exports)
        if (!p)
            return 1;
    // The check gives 1 when the record layout holds, the reverse of an exit status, so it is
    // turned round here.
    return header_c99_check() ? 0 : 1;
}
