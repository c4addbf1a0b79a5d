# A short tour of the Perl bridge: objects, messages, NSString and Perl
# strings, an array and a hash converted both ways, and an error caught by
# eval.  Run with /usr/bin/perl and
# PERL5LIB=build/Frameworks/KelPerl.framework/Versions/Current/Resources/lib.
use strict;
use warnings;
use KelPerl;

my $path = NSString->pathWithComponents_(KelPerl::obj([qw(usr share kel)]));
my $text = KelPerl::pl($path);
printf "string: %s - in Perl: %s has %d characters\n", $text, uc $text, $path->length;
my $number = NSNumber->numberWithDouble_(2.5);
print "number: ", KelPerl::pl($number), " doubled: ", KelPerl::pl($number) * 2, "\n";

my $array = KelPerl::obj([qw(one two three)]);
print "array count: ", $array->count, "\n";
print "  item: ", KelPerl::pl($array->objectAtIndex_($_)), "\n" for 0 .. $array->count - 1;
print "joined: ", KelPerl::pl($array->componentsJoinedByString_(', ')), "\n";
my @back = @{ KelPerl::pl($array) };
print "back in Perl: (@back)\n";

my $dictionary = NSMutableDictionary->dictionary;
$dictionary->setObject_forKey_('Kel', 'name');
$dictionary->setObject_forKey_('5.1', 'version');
my %hash = %{ KelPerl::pl($dictionary) };
print "hash: ", join(', ', map { "$_ => $hash{$_}" } sort keys %hash), "\n";
my $made = KelPerl::obj({ language => 'Perl', answer => 42 });
print "dictionary from a hash: ", $made->count, " keys, answer ",
    KelPerl::pl($made->objectForKey_('answer')), "\n";

my $object = NSObject->new;
print "object: ", KelPerl::pl($object->description), "\n";
$object->release;    # new gave one reference; the Perl reference keeps its own

unless (eval { $array->noSuchMessage; 1 }) {
    print "error: $@";
}
unless (eval { $array->objectAtIndex_(7); 1 }) {
    print "exception: $@";
}

# A class written in Perl, whose method Objective-C's sort calls back.
KelPerl::class('DemoWord', 'NSObject', 'id text;');
KelPerl::extend('DemoWord', {
    '+(id)word:(id)text' => sub {
        my $word = $_[0]->new;
        KelPerl::ivar_set($word, 'text', $_[2]);
        $word;
    },
    '-(id)text' => sub { KelPerl::ivar_get($_[0], 'text') },
    '-(long)compareLength:(id)other' => sub {
        length(KelPerl::pl($_[0]->text)) <=> length(KelPerl::pl($_[2]->text));
    },
});
my $words = KelPerl::obj([map { DemoWord->word_($_) } qw(banana fig cherry kiwi)]);
my $sorted = $words->sortedArrayUsingSelector_('compareLength:');
print "sorted by a Perl method: ",
    join(' ', map { KelPerl::pl($sorted->objectAtIndex_($_)->text) } 0 .. $sorted->count - 1), "\n";
