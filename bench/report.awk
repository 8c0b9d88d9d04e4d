# The turnout report in awk, a baseline for the benchmark: the echo, the
# overall percentage and the two lists, for well-formed files only.
{
    print
    fflush()
    nr[NR] = $1
    pr[NR] = int($3 * 100 / $2)
    eligible += $2
    voted += $3
}
END {
    overall = int(voted * 100 / eligible)
    print overall "%"
    print "\nV\344iksem aktiivsus:"
    for (i = 1; i <= NR; i++)
        if (pr[i] < overall)
            print nr[i] ": " pr[i] "%"
    print "\nSuurem aktiivsus:"
    for (i = 1; i <= NR; i++)
        if (pr[i] >= overall)
            print nr[i] ": " pr[i] "%"
}
