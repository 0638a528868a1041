struct S { float4x4 a; float4x4 b; };
S p0;
S p1;
S p2;
S p3;
