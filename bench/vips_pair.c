/* The thumbnail (400 px box, quality 75) and the preview (1920 px box, quality 90) of every photo given,
 * made in one process linking libvips, as a photo server built on libvips would make them: vips_thumbnail
 * (shrink-on-load, automatic turn from the EXIF orientation, never enlarging) and vips_jpegsave (metadata
 * stripped, 4:2:0), both outputs of a photo one after the other.
 *
 *     vips_pair OUTDIR [--no-rotate] PHOTO [[--no-rotate] PHOTO...]
 *
 * --no-rotate applies to the photo that follows it. Writes OUTDIR/<n>_400.jpg and OUTDIR/<n>_1920.jpg for
 * the n-th photo (from 0). Exits 1 on the first failure, saying which photo. */
#include <stdio.h>
#include <string.h>

#include <vips/vips.h>

static int make(const char *photo, int rotate, int size, int quality, const char *output) {
    VipsImage *image = NULL;
    if (vips_thumbnail(photo, &image, size, "height", size, "size", VIPS_SIZE_DOWN, "no_rotate", !rotate,
                       NULL) != 0) {
        return -1;
    }
    const int failed = vips_jpegsave(image, output, "Q", quality, "strip", TRUE, "subsample_mode",
                                     VIPS_FOREIGN_SUBSAMPLE_ON, NULL);
    g_object_unref(image);
    return failed ? -1 : 0;
}

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0]) != 0) {
        vips_error_exit("cannot start libvips");
    }
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUTDIR [--no-rotate] PHOTO [[--no-rotate] PHOTO...]\n", argv[0]);
        return 2;
    }
    const char *folder = argv[1];
    int rotate = 1;
    int count = 0;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--no-rotate") == 0) {
            rotate = 0;
            continue;
        }
        char thumbnail[4096];
        char preview[4096];
        snprintf(thumbnail, sizeof thumbnail, "%s/%d_400.jpg", folder, count);
        snprintf(preview, sizeof preview, "%s/%d_1920.jpg", folder, count);
        if (make(argv[i], rotate, 400, 75, thumbnail) != 0 || make(argv[i], rotate, 1920, 90, preview) != 0) {
            fprintf(stderr, "%s: %s\n", argv[i], vips_error_buffer());
            return 1;
        }
        rotate = 1;
        count++;
    }
    vips_shutdown();
    return 0;
}
