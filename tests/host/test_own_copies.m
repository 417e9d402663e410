function test_own_copies()
  % Two MEX files built under the project's Octave MEX rules from one source,
  % with different definitions of one inline function, called in one session:
  % each runs its own definition, whichever was loaded first.
  addpath(getenv('RINGTOOLS_OWN_COPIES_DIR'));
  got = [own_copy_1(), own_copy_2(), own_copy_1()];
  assert(isequal(got, [1 2 1]), ...
         'own_copy_1, own_copy_2, own_copy_1 gave [%s]: a MEX file ran another one''s definition', num2str(got));
end
