#!/usr/bin/perl
# What a Wine console drew on a terminal, as plain lines: the console host's
# cursor, erase and colour sequences taken out, a step of the cursor forward
# read as that many blanks, CR LF made LF and blanks at line ends dropped.
use strict;
use warnings;
binmode STDIN;
binmode STDOUT;
local $/;
my $screen = <STDIN> // '';
$screen =~ s/\e\[(\d*)C/' ' x ($1 eq '' ? 1 : $1)/ge;
$screen =~ s/\e\][^\a]*\a//g;
$screen =~ s/\e\[[0-9;?]*[A-Za-z]//g;
$screen =~ s/\r//g;
$screen =~ s/ +$//mg;
$screen =~ s/\n+\z//;
print "$screen\n";
