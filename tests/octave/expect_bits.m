function expect_bits(actual, expected, what)
  % Checks that two double arrays have the same size and the same bits
  % (any NaN matches any NaN; +0 and -0 differ).
  assert(isequal(size(actual), size(expected)), '%s: size %s, expected %s', what, mat2str(size(actual)), mat2str(size(expected)));
  a = typecast(double(actual(:)), 'uint64');
  e = typecast(double(expected(:)), 'uint64');
  same = (a == e) | (isnan(actual(:)) & isnan(expected(:)));
  bad = find(~same, 1);
  assert(isempty(bad), '%s: element %d is %.17g, expected %.17g', what, bad, actual(max(bad, 1)), expected(max(bad, 1)));
end
