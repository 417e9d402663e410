function run_octave_test(script)
  % Runs one in-host test script (a function file) and exits 0 when every
  % check passed, 1 with the failing check's message otherwise.
  [folder, name] = fileparts(script);
  addpath(folder);
  try
    feval(name);
    printf('%s: all checks passed\n', name);
    exit(0);
  catch err
    fprintf(2, '%s FAILED: %s\n', name, err.message);
    for s = err.stack(:)'
      fprintf(2, '  at %s line %d\n', s.name, s.line);
    end
    exit(1);
  end
end
