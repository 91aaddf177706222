package body Shapes is
   function "+" (A, B : Point) return Point is ((A.X + B.X, A.Y + B.Y));
   function "=" (A, B : Point) return Boolean is (A.X = B.X and then A.Y = B.Y);
   function "<" (A, B : Point) return Boolean is (A.X < B.X);
   function "&" (A, B : Point) return Point is ((A.X, B.Y));
   function "abs" (A : Point) return Point is ((abs A.X, abs A.Y));
   function "-" (A : Point) return Point is ((-A.X, -A.Y));
   function "**" (A : Point; N : Natural) return Point is ((A.X ** N, A.Y ** N));

   procedure Move (P : in out Point; D : Integer) is
   begin
      P.X := P.X + D;
   end Move;

   procedure Move (P : in out Point; D : Point) is
   begin
      P := P + D;
   end Move;

   overriding procedure Finalize (H : in out Handle) is
   begin
      H.Id := 0;
   end Finalize;

   overriding procedure Adjust (H : in out Handle) is
   begin
      H.Id := H.Id + 1;
   end Adjust;

   procedure Write_Sample
     (S : access Ada.Streams.Root_Stream_Type'Class; Item : Sample) is
   begin
      Integer'Write (S, Item.V);
   end Write_Sample;

   protected body Counter is
      procedure Increment is
      begin
         Count := Count + 1;
      end Increment;
      function Value return Integer is (Count);
      entry Wait_Positive when Count > 0 is
      begin
         Count := Count - 1;
      end Wait_Positive;
   end Counter;

   task body Worker is
      Total : Integer := 0;
   begin
      accept Start (N : Integer) do
         Total := N;
      end Start;
      Table (1) := Total;
   end Worker;

   function Nested_Sum (N : Integer) return Integer is
      function Inner (K : Integer) return Integer is
      begin
         if K <= 0 then
            return 0;
         end if;
         return K + Inner (K - 1);
      end Inner;
   begin
      return Inner (N);
   end Nested_Sum;
begin
   Table (2) := 5;
end Shapes;
