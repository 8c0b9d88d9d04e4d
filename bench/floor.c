/*
 * floor: the least work that the turnout report takes, the measure that
 * bench/run holds valiarv to. Like valiarv it reads the district file twice:
 * first it writes every line back, a write(2) a line; then it reads each
 * line's three integers and keeps the district's number and percentage, and
 * writes the report, a write(2) a line. It checks nothing at all, so it is
 * for well-formed files only.
 *
 *   cc -O2 -o floor bench/floor.c && ./floor DISTRICT_FILE >/dev/null
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { buffer_size = 1 << 16 };
static char buffer[buffer_size + 1];

static void put(const char *s, size_t n)
{
	if (write(1, s, n) < 0)
		exit(1);
}

/* Calls line() for each line of the file, its line feed included; a line
 * longer than the buffer comes in parts. Returns the number of lines. */
static long each_line(const char *path, void (*line)(char *, size_t))
{
	int fd = open(path, O_RDONLY);
	size_t kept = 0;
	long lines = 0;
	ssize_t n;
	while ((n = read(fd, buffer + kept, buffer_size - kept)) > 0) {
		char *from = buffer, *end = buffer + kept + n, *lf;
		while ((lf = memchr(from, '\n', (size_t)(end - from))) != NULL) {
			line(from, (size_t)(lf + 1 - from));
			from = lf + 1;
			lines++;
		}
		kept = (size_t)(end - from);
		if (kept == buffer_size) {
			line(buffer, kept);
			kept = 0;
		} else {
			memmove(buffer, from, kept);
		}
	}
	if (kept > 0) {
		buffer[kept++] = '\n';
		line(buffer, kept);
		lines++;
	}
	close(fd);
	return lines;
}

static void echo(char *s, size_t n)
{
	put(s, n);
}

static int32_t *table; /* number and percentage of each district */
static long districts;
static int64_t eligible, voted;

static int64_t integer(char **s)
{
	char *p = *s;
	while (*p == ' ' || *p == '\t')
		p++;
	int negative = *p == '-';
	if (*p == '-' || *p == '+')
		p++;
	int64_t v = 0;
	while (*p >= '0' && *p <= '9')
		v = v * 10 + (*p++ - '0');
	*s = p;
	return negative ? -v : v;
}

static void district(char *s, size_t n)
{
	(void)n;
	int32_t number = (int32_t)integer(&s);
	int64_t e = integer(&s), v = integer(&s);
	table[2 * districts] = number;
	table[2 * districts + 1] = (int32_t)(v * 100 / e);
	districts++;
	eligible += e;
	voted += v;
}

static char *decimal(char *p, int64_t v)
{
	char digits[20];
	int n = 0;
	uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
	do
		digits[n++] = (char)('0' + u % 10);
	while ((u /= 10) != 0);
	if (v < 0)
		*p++ = '-';
	while (n > 0)
		*p++ = digits[--n];
	return p;
}

static void entries(int64_t overall, int higher)
{
	char line[32];
	for (long k = 0; k < districts; k++)
		if ((table[2 * k + 1] >= overall) == higher) {
			char *p = decimal(line, table[2 * k]);
			*p++ = ':';
			*p++ = ' ';
			p = decimal(p, table[2 * k + 1]);
			*p++ = '%';
			*p++ = '\n';
			put(line, (size_t)(p - line));
		}
}

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	long lines = each_line(argv[1], echo);
	table = malloc(2 * sizeof *table * (size_t)(lines > 0 ? lines : 1));
	each_line(argv[1], district);

	int64_t overall = voted * 100 / eligible;
	char line[32];
	char *p = decimal(line, overall);
	*p++ = '%';
	*p++ = '\n';
	put(line, (size_t)(p - line));
	put("\nV\xe4iksem aktiivsus:\n", 20);
	entries(overall, 0);
	put("\nSuurem aktiivsus:\n", 19);
	entries(overall, 1);
	return 0;
}
