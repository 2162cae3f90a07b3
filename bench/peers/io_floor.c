/* io_floor: the file work of a batch of snapshots and nothing else. Reads
 * each INPUT whole, then writes into OUT_DIR one file a file of REF_DIR, of
 * its name and size (zeros), each through a temporary name renamed over it
 * as pixvu writes its PNGs. The floor under a batch's time.
 *
 *   io_floor OUT_DIR REF_DIR INPUT...
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char buffer[1 << 20];

static int readWhole(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {}
    close(fd);
    return got < 0 ? -1 : 0;
}

static int writeSized(const char* dir, const char* name, off_t size) {
    char temporary[4096], final[4096];
    snprintf(temporary, sizeof temporary, "%s/.%s.tmp", dir, name);
    snprintf(final, sizeof final, "%s/%s", dir, name);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    memset(buffer, 0, sizeof buffer);
    while (size > 0) {
        size_t chunk = size > (off_t)sizeof buffer ? sizeof buffer : (size_t)size;
        ssize_t wrote = write(fd, buffer, chunk);
        if (wrote <= 0) { close(fd); return -1; }
        size -= wrote;
    }
    if (close(fd) != 0) return -1;
    return rename(temporary, final);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: io_floor OUT_DIR REF_DIR INPUT...\n", stderr);
        return 2;
    }
    for (int i = 3; i < argc; ++i)
        if (readWhole(argv[i]) != 0) { perror(argv[i]); return 1; }
    if (mkdir(argv[1], 0777) != 0) { perror(argv[1]); return 1; }
    DIR* ref = opendir(argv[2]);
    if (!ref) { perror(argv[2]); return 1; }
    struct dirent* entry;
    char path[4096];
    while ((entry = readdir(ref)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        snprintf(path, sizeof path, "%s/%s", argv[2], entry->d_name);
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (writeSized(argv[1], entry->d_name, st.st_size) != 0) { perror(entry->d_name); return 1; }
    }
    closedir(ref);
    return 0;
}
